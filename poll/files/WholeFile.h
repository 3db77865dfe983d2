// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArrayView>
#include <QString>

// Writes `bytes` as the whole content of `fileName`, created or replaced.
// The new content goes beside the old file and is renamed over it once
// complete, so a failure leaves the old file as it was. A folder that takes
// no new file still lets an existing, writable file be written in place;
// there a failed write leaves it cut short, as nothing else can be done.
// A name that is no regular file (a FIFO, a device, a link to one) is
// written through and never replaced; a FIFO nobody reads is "Cannot create
// file <name>" at once, and a reader that leaves, or takes nothing for two
// seconds, is "Stream write error".
// Empty on success, otherwise the message to show: "Cannot create file
// <name>" when the file cannot be made, truncated or put in place, "Stream
// write error" when writing it fails.
QString writeWholeFile(const QString& fileName, QByteArrayView bytes);
