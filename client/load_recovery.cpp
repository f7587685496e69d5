#include "client/load_recovery.h"

#include <algorithm>

bool IsNetworkFailure(int errorCode)
{
    switch (errorCode) {
    case -7:    // timed out
    case -21:   // network changed
    case -100:  // connection closed
    case -101:  // connection reset
    case -102:  // connection refused
    case -103:  // connection aborted
    case -104:  // connection failed
    case -105:  // name not resolved
    case -106:  // internet disconnected
    case -109:  // address unreachable
    case -118:  // connection timed out
    case -130:  // proxy connection failed
    case -137:  // name resolution failed
    case -324:  // empty response
        return true;
    default:
        return false;
    }
}

qint64 RetryDelayMs(int attempt)
{
    const int doublings = std::clamp(attempt, 0, 30);
    return std::min(kFirstRetryDelayMs << std::min(doublings, 10), kLongestRetryDelayMs);
}

qint64 NetworkRetryGapMs(int attempt)
{
    const int doublings = std::clamp(attempt, 0, 10);
    return std::min(kFirstNetworkRetryGapMs << doublings, kLongestNetworkRetryGapMs);
}
