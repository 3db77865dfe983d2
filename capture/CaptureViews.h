#pragma once

// The views a capture run gives its session: nothing to show, and failures
// said on standard error.

#include "IErrorReporter.h"
#include "IIndicator.h"
#include "IStatusTexts.h"

#include <cstdio>

class NoStatus : public IStatusTexts {
public:
    void showConnection(QByteArrayView) override {}
    void showPortsOrCount(QByteArrayView) override {}
    void showReply(QByteArrayView) override {}
};

class NoIndicator : public IIndicator {
public:
    void setLook(Look) override {}
};

class StandardErrorReporter : public IErrorReporter {
public:
    void reportError(const QString& message) override
    {
        std::fprintf(stderr, "velmorit-capture: %s\n", qPrintable(message));
    }
};
