#include "system/outside_programs.h"

#include <gtest/gtest.h>

TEST(OutsidePrograms, GetTheEnvironmentTheClientWasStartedWithButItsLaunchTokens)
{
    const QByteArrayList started{"HOME=/home/li", "PATH=/usr/bin", "XDG_ACTIVATION_TOKEN=abc",
                                 "DESKTOP_STARTUP_ID=desk_TIME1", "LANG=zh_CN.UTF-8", "EMPTY=", "NOEQUALS",
                                 "XDG_ACTIVATION_TOKEN_X=kept"};
    EXPECT_EQ(OutsideEnvironment(started), (QByteArrayList{"HOME=/home/li", "PATH=/usr/bin", "LANG=zh_CN.UTF-8",
                                                           "EMPTY=", "XDG_ACTIVATION_TOKEN_X=kept"}));
}
