#include "server/host/until_hour.hpp"

#include <cstdlib>
#include <ctime>
#include <optional>

#include <gtest/gtest.h>

namespace quillet::host {
namespace {

using namespace std::chrono;

LocalTime at(int h, int m, int s, milliseconds fraction = {}) {
    return {h * 3600 + m * 60 + s, duration_cast<nanoseconds>(fraction)};
}

TEST(UntilHour, NextOccurrenceOfTheHour) {
    const struct {
        int hour;
        LocalTime now;
        nanoseconds expected;
    } cases[] = {
        // Half a second past 03:00:00 is the same whole second as the hour: tomorrow.
        {3, at(3, 0, 0, milliseconds(500)), hours(24) - milliseconds(500)},
        {3, at(2, 59, 59), seconds(1)},
        {3, at(2, 59, 59, milliseconds(250)), milliseconds(750)},
        {3, at(3, 0, 0), hours(24)},
        {3, at(3, 1, 30), hours(24) - seconds(90)},  // the run after the 90-second pause
        {0, at(23, 0, 0), hours(1)},
        {0, at(0, 0, 0), hours(24)},
        {24, at(23, 0, 0), hours(1)},  // 24 or more counts as midnight
        {23, at(0, 0, 0), hours(23)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(until_hour(c.hour, c.now), c.expected)
            << c.hour << " at " << c.now.seconds_of_day;
    }
}

TEST(UntilHour, LocalStampAndClock) {
    const std::string stamp = local_date_stamp();
    EXPECT_EQ(stamp.size(), 8u);
    EXPECT_TRUE(stamp.starts_with("20"));
    const LocalTime now = local_now();
    EXPECT_GE(now.seconds_of_day, 0);
    EXPECT_LT(now.seconds_of_day, 86400);
    EXPECT_LT(now.fraction, seconds(1));
}

// Sets TZ for the life of the object and restores it after.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::optional<std::string> saved_;
};

TEST(UntilHour, LocalClockFollowsTheTimeZone) {
    std::int64_t utc = 0;
    std::int64_t east = 0;
    // Retried in the rare case that a second boundary falls between the two readings.
    for (int attempt = 0; attempt < 3; ++attempt) {
        {
            TimeZone zone("UTC0");
            utc = local_now().seconds_of_day;
        }
        {
            TimeZone zone("XYZ-5");  // five hours east of UTC, no daylight saving
            east = local_now().seconds_of_day;
        }
        if ((east - utc + 86400) % 86400 == 5 * 3600) break;
    }
    EXPECT_EQ((east - utc + 86400) % 86400, 5 * 3600);
}

}  // namespace
}  // namespace quillet::host
