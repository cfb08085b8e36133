#include "tools/velto-explorer/model/BrowseWorker.h"

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

#include "tools/common/ChangeCallback.h"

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

class BrowseWorker::Core {
public:
    Core(ResultSink results, NoticeSink notices)
        : results_(std::move(results)),
          notices_(std::move(notices)),
          callback_([this] { Notice(); })
    {
    }

    void Run();
    std::unique_ptr<BrowseResult> Execute(const BrowseRequest& request, std::uint64_t ticket);
    void Restore(const std::vector<std::wstring>& ancestors);
    void Notice();
    struct Retired;
    void Recycle(std::vector<Retired>& retired);

    struct Job {
        std::uint64_t ticket;
        BrowseRequest request;
    };

    const ResultSink results_;
    const NoticeSink notices_;
    // The client callback given to NewVeltoBrowser: OnServerChanged runs on a protocol library's
    // thread and only hands the notice on. Part of the core, which outlives the browser that
    // references it (the thread releases the browser before it lets the core go).
    toolcommon::ChangeCallback callback_;
    IVeltoBrowserEx2* browser_ = nullptr;  // made, used and released on the worker's thread
    std::wstring lastPath_;                // the path the browser listed last (worker's thread)

    // Lock order: mutex_ is a leaf but for the sinks, which are called with it held (so that
    // none runs once Stop or Leave has set stopping_) and take no lock of the worker's.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    struct Retired {
        std::vector<RecordRow> rows;
        RowText text;
    };
    std::vector<Retired> retired_;  // listings to free on this thread, before the next browse
    // The room of a retired listing's rows and strings, kept for the next one (worker's thread):
    // fresh memory for 65,535 rows costs its first touch of every page.
    std::vector<RecordRow> spare_;
    RowText spareText_;
    std::set<std::uint64_t> abandoned_;
    std::uint64_t nextTicket_ = 1;
    std::uint64_t running_ = 0;  // ticket of the browse under way, 0 when none
    bool started_ = false;
    bool hasBrowser_ = false;
    bool stopping_ = false;
};

BrowseWorker::BrowseWorker(ResultSink results, NoticeSink notices)
    : core_(std::make_shared<Core>(std::move(results), std::move(notices)))
{
    // The thread holds the core until it ends, whether joined or left running.
    thread_ = std::thread([core = core_] { core->Run(); });
    std::unique_lock<std::mutex> lock(core_->mutex_);
    core_->ready_.wait(lock, [this] { return core_->started_; });
}

BrowseWorker::~BrowseWorker() { Stop(); }

std::uint64_t BrowseWorker::Submit(BrowseRequest request)
{
    std::lock_guard<std::mutex> lock(core_->mutex_);
    const std::uint64_t ticket = core_->nextTicket_++;
    if (!core_->stopping_) {
        core_->queue_.push_back(Core::Job{ticket, std::move(request)});
        core_->wake_.notify_one();
    }
    return ticket;
}

void BrowseWorker::Abandon(std::uint64_t ticket)
{
    std::lock_guard<std::mutex> lock(core_->mutex_);
    auto& queue = core_->queue_;
    for (auto it = queue.begin(); it != queue.end(); ++it)
        if (it->ticket == ticket) {
            queue.erase(it);
            return;
        }
    if (ticket == core_->running_)
        core_->abandoned_.insert(ticket);
}

void BrowseWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(core_->mutex_);
        core_->stopping_ = true;
        core_->queue_.clear();
        core_->wake_.notify_one();
    }
    if (thread_.joinable())
        thread_.join();
}

bool BrowseWorker::Leave()
{
    bool underWay;
    {
        std::lock_guard<std::mutex> lock(core_->mutex_);
        core_->stopping_ = true;
        core_->queue_.clear();
        underWay = core_->running_ != 0;
        core_->wake_.notify_one();
    }
    if (thread_.joinable()) {
        // An idle thread only releases the browser, which takes no time on the network.
        if (underWay)
            thread_.detach();
        else
            thread_.join();
    }
    return underWay;
}

void BrowseWorker::Retire(std::vector<RecordRow> rows, RowText text)
{
    std::lock_guard<std::mutex> lock(core_->mutex_);
    // Once the thread is gone or going, the caller frees them on leaving.
    if (core_->stopping_)
        return;
    core_->retired_.push_back(Core::Retired{std::move(rows), std::move(text)});
    core_->wake_.notify_one();
}

bool BrowseWorker::Busy() const
{
    std::lock_guard<std::mutex> lock(core_->mutex_);
    return core_->running_ != 0 || !core_->queue_.empty();
}

bool BrowseWorker::HasBrowser() const
{
    std::lock_guard<std::mutex> lock(core_->mutex_);
    return core_->hasBrowser_;
}

void BrowseWorker::Core::Notice()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_ && notices_)
        notices_();
}

void BrowseWorker::Core::Run()
{
    IVeltoBrowser* browser = nullptr;
    if (NewVeltoBrowser(nullptr, &callback_, &browser) && browser != nullptr) {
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
        std::vector<Retired> retired;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || !retired_.empty(); });
            retired.swap(retired_);
            if (stopping_)
                break;
            if (queue_.empty()) {
                lock.unlock();
                Recycle(retired);  // outside the lock
                continue;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            running_ = job.ticket;
        }
        Recycle(retired);
        std::unique_ptr<BrowseResult> result = Execute(job.request, job.ticket);
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = 0;
        if (!stopping_ && abandoned_.erase(job.ticket) == 0 && results_)
            results_(std::move(result));
    }
    // The last reference: returns once the browser is gone.
    if (browser_ != nullptr)
        browser_->Release();
    browser_ = nullptr;
}

void BrowseWorker::Core::Recycle(std::vector<Retired>& retired)
{
    for (Retired& r : retired) {
        if (r.rows.capacity() > spare_.capacity()) {
            r.rows.clear();
            spare_.swap(r.rows);
        }
        if (r.text.Capacity() > spareText_.Capacity()) {
            r.text.Clear();
            std::swap(spareText_, r.text);
        }
    }
    retired.clear();
}

void BrowseWorker::Core::Restore(const std::vector<std::wstring>& ancestors)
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

std::unique_ptr<BrowseResult> BrowseWorker::Core::Execute(const BrowseRequest& request, std::uint64_t ticket)
{
    auto result = std::make_unique<BrowseResult>();
    result->ticket = ticket;
    result->path = request.path;
    if (browser_ == nullptr) {
        result->hr = E_FAIL;
        return result;
    }
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    Restore(request.ancestors);
    result->hr = browser_->BrowseEx(request.path.c_str(), request.force);
    lastPath_ = request.path;
    if (SUCCEEDED(result->hr)) {
        if (spare_.capacity() >= request.expectedRows)
            result->rows.swap(spare_);
        result->rows.reserve(request.expectedRows);
        result->text = std::move(spareText_);
        BrowseRecord rec;
        std::memset(&rec, 0, sizeof rec);
        while (browser_->GetNext(BrowseFieldAll, &rec) == S_OK)
            result->rows.push_back(RecordRow::Take(rec, result->text));
    }
    QueryPerformanceCounter(&end);
    result->milliseconds = Milliseconds(start, end);
    return result;
}

}  // namespace explorer
