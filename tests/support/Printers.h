// How GoogleTest shows the support library's values in a failed expectation: strings as text,
// times as seconds and fraction, so that EXPECT_EQ says what differed.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "qv/vks/StringBase.h"
#include "qv/vks/osdep/AbsTime.h"

namespace qv {
namespace vks {

template <class C, class O, class P>
void PrintTo(const StringBase<C, O, P>& s, std::ostream* out)
{
    *out << ::testing::PrintToString(std::basic_string<C>(s.c_str(), s.length()));
}

namespace osdep {

inline void PrintTo(const AbsTime& t, std::ostream* out) { *out << t.Seconds() << " s + " << t.Fraction(); }

}  // namespace osdep
}  // namespace vks
}  // namespace qv
