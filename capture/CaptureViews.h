#pragma once

// The views a capture run gives its session: a command field and nothing
// to show.

#include "ICommandList.h"
#include "IErrorReporter.h"
#include "IIndicator.h"
#include "IPortField.h"
#include "IStatusTexts.h"

#include <cstdio>

// The command to send next; there is no list to pick from.
class CommandSlot : public ICommandList {
public:
    void clearItems() override {}
    void appendItem(QByteArrayView) override {}
    int itemCount() const override { return 0; }
    QByteArray itemAt(int) const override { return {}; }
    int selectedIndex() const override { return -1; }
    void selectIndex(int) override {}
    QByteArray fieldText() const override { return m_text; }
    void setFieldText(QByteArrayView text) override { m_text = text.toByteArray(); }

private:
    QByteArray m_text;
};

class NoStatus : public IStatusTexts {
public:
    void showConnection(QByteArrayView) override {}
    // The run says why itself, with its status.
    void explainConnection(const QString&) override {}
    void showPortsOrCount(QByteArrayView) override {}
    void showReply(QByteArrayView) override {}
};

class NoIndicator : public IIndicator {
public:
    void setLook(Look) override {}
};

class FixedPortField : public IPortField {
public:
    QString portText() const override { return m_text; }
    void setPortText(const QString& text) override { m_text = text; }

private:
    QString m_text;
};

class StandardErrorReporter : public IErrorReporter {
public:
    void reportError(const QString& message) override
    {
        std::fprintf(stderr, "velmorit-capture: %s\n", qPrintable(message));
    }
};
