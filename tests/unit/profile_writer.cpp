// A separate program that writes one entry of a profile file again and again,
// for the stress test's writers that share nothing with the test process.
#include "base/profile_file.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const int rounds = std::atoi(argv[3]);
    for (int i = 0; i < rounds; ++i)
        WriteProfileString(QString::fromLocal8Bit(argv[1]), "System", "loginurl", QString::fromLocal8Bit(argv[2]));
    return 0;
}
