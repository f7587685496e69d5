#include "client/load_recovery.h"

#include <gtest/gtest.h>

TEST(LoadRecovery, NetworkFailuresAndTheirPauses)
{
    for (int code : {-7, -21, -100, -101, -102, -103, -104, -105, -106, -109, -118, -130, -137, -324})
        EXPECT_TRUE(IsNetworkFailure(code)) << code;
    // Stopped loads, unsafe ports, certificates, the cache, HTTP statuses.
    for (int code : {0, -3, -312, -200, -202, -207, -400, 404, -2})
        EXPECT_FALSE(IsNetworkFailure(code)) << code;
    const std::vector<qint64> pauses{2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (int i = 0; i < int(pauses.size()); ++i)
        EXPECT_EQ(RetryDelayMs(i), pauses[i]) << i;
    EXPECT_EQ(RetryDelayMs(1000), 60000);
    const std::vector<qint64> gaps{1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (int i = 0; i < int(gaps.size()); ++i)
        EXPECT_EQ(NetworkRetryGapMs(i), gaps[i]) << i;
    EXPECT_EQ(NetworkRetryGapMs(-1), 1000);
    EXPECT_EQ(NetworkRetryGapMs(1 << 30), 30000);
}
