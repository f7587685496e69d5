#pragma once
#include <QString>
#include <QtGlobal>

// What the client does after a page failed to load: which failures it tries
// again by itself and how long it waits between tries.

// A failure of the network between the client and the server (refused, reset,
// closed, timed out, no name, no network, no answer): trying again later can
// work. Certificate errors, unsafe ports and stopped loads are not.
bool IsNetworkFailure(int errorCode);

// The pause before automatic try number `attempt` (0 for the first):
// 2, 4, 8 … seconds, never more than a minute.
qint64 RetryDelayMs(int attempt);

inline constexpr qint64 kFirstRetryDelayMs = 2000;
inline constexpr qint64 kLongestRetryDelayMs = 60000;

// When the machine's network changes, a failed page is tried again at once,
// but never sooner than this after its last try (number `attempt`, 0 for the
// first): 1, 2, 4 … seconds, never more than 30, so that a link that flaps
// makes no storm of tries.
qint64 NetworkRetryGapMs(int attempt);

inline constexpr qint64 kFirstNetworkRetryGapMs = 1000;
inline constexpr qint64 kLongestNetworkRetryGapMs = 30000;

// Asked before a form is sent again: a second waybill costs real money.
inline const QString kResubmitQuestion = QStringLiteral("重新提交表单？此操作可能重复提交数据。");
// Asked on the page about a failed form: the server may have saved it anyway.
inline const QString kFailedFormQuestion = QStringLiteral(
    "表单未能提交完成，服务器可能已收到，也可能未收到数据。是否返回上一页？重新提交前请先确认数据未被保存，以免重复提交。");
