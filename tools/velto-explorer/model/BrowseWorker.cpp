#include "tools/velto-explorer/model/BrowseWorker.h"

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstring>

namespace explorer {
namespace {

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

// The client callback given to NewVeltoBrowser: slot 3 runs on a protocol library's thread and
// only hands the notice on. Owned by the worker; it outlives the browser that references it.
class BrowseWorker::Callback final : public IServerCallBack {
public:
    explicit Callback(NoticeSink sink)
        : sink_(std::move(sink))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IServerCallBack)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE OnServerChanged() override
    {
        if (sink_)
            sink_();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStatus(std::int32_t) override { return S_OK; }

private:
    NoticeSink sink_;
    std::atomic<ULONG> refs_{1};
};

BrowseWorker::BrowseWorker(ResultSink results, NoticeSink notices)
    : results_(std::move(results)),
      callback_(std::make_unique<Callback>(std::move(notices)))
{
    thread_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
}

BrowseWorker::~BrowseWorker() { Stop(); }

std::uint64_t BrowseWorker::Submit(BrowseRequest request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    if (!stopping_) {
        queue_.push_back(Job{ticket, std::move(request)});
        wake_.notify_one();
    }
    return ticket;
}

void BrowseWorker::Abandon(std::uint64_t ticket)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it)
        if (it->ticket == ticket) {
            queue_.erase(it);
            return;
        }
    if (ticket == running_)
        abandoned_.insert(ticket);
}

void BrowseWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
        wake_.notify_one();
    }
    if (thread_.joinable())
        thread_.join();
}

bool BrowseWorker::Busy() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ != 0 || !queue_.empty();
}

bool BrowseWorker::HasBrowser() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return hasBrowser_;
}

void BrowseWorker::Run()
{
    IVeltoBrowser* browser = nullptr;
    if (NewVeltoBrowser(nullptr, callback_.get(), &browser) && browser != nullptr) {
        if (FAILED(browser->QueryInterface(IID_IVeltoBrowserEx2, reinterpret_cast<void**>(&browser_))))
            browser_ = nullptr;
        browser->Release();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
        hasBrowser_ = browser_ != nullptr;
    }
    ready_.notify_all();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                break;
            job = std::move(queue_.front());
            queue_.pop_front();
            running_ = job.ticket;
        }
        std::unique_ptr<BrowseResult> result = Execute(job);
        bool deliver;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            deliver = !stopping_ && abandoned_.erase(job.ticket) == 0;
            running_ = 0;
        }
        if (deliver && results_)
            results_(std::move(result));
    }
    // The last reference: returns once the browser is gone.
    if (browser_ != nullptr)
        browser_->Release();
    browser_ = nullptr;
}

void BrowseWorker::Restore(const std::vector<std::wstring>& ancestors)
{
    if (ancestors.empty() || SamePath(ancestors.back(), lastPath_))
        return;
    // From the deepest ancestor the browser still has down to the parent.
    std::size_t from = 0;
    for (std::size_t i = ancestors.size(); i-- > 0;)
        if (SamePath(ancestors[i], lastPath_)) {
            from = i + 1;
            break;
        }
    for (std::size_t i = from; i < ancestors.size(); ++i) {
        browser_->BrowseEx(ancestors[i].c_str(), false);
        lastPath_ = ancestors[i];
    }
}

std::unique_ptr<BrowseResult> BrowseWorker::Execute(const Job& job)
{
    auto result = std::make_unique<BrowseResult>();
    result->ticket = job.ticket;
    result->path = job.request.path;
    if (browser_ == nullptr) {
        result->hr = E_FAIL;
        return result;
    }
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    Restore(job.request.ancestors);
    result->hr = browser_->BrowseEx(job.request.path.c_str(), job.request.force);
    lastPath_ = job.request.path;
    if (SUCCEEDED(result->hr)) {
        result->rows.reserve(job.request.expectedRows);
        BrowseRecord rec;
        std::memset(&rec, 0, sizeof rec);
        while (browser_->GetNext(BrowseFieldAll, &rec) == S_OK) {
            result->rows.push_back(RecordRow::From(rec, result->text));
            FreeBrowseRecord(rec);
        }
    }
    QueryPerformanceCounter(&end);
    result->milliseconds = Milliseconds(start, end);
    return result;
}

}  // namespace explorer
