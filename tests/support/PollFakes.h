#pragma once

// In-memory stand-ins for the window's parts, for testing the logic alone.

#include "IErrorReporter.h"
#include "ICommandList.h"
#include "IIndicator.h"
#include "ILog.h"
#include "IPortEdit.h"
#include "IStatusTexts.h"
#include "LogText.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class FakeLog : public ILog {
public:
    void Clear() override { text.clear(); }
    void AppendLine(QByteArrayView line) override
    {
        AppendLogLine(text, line);
        ++appends;
        if (updatesSuspended)
            ++suspendedAppends;
    }
    void BeginUpdate() override { ++updatesSuspended; }
    void EndUpdate() override { --updatesSuspended; }
    QByteArray Text() const override { return text; }

    // The log's lines, without their line breaks.
    QList<QByteArray> Lines() const
    {
        QList<QByteArray> lines = text.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray& line : lines)
            if (line.endsWith('\r'))
                line.chop(1);
        return lines;
    }

    QByteArray text;
    int appends = 0;
    int updatesSuspended = 0;
    int suspendedAppends = 0;
};

class FakeStatus : public IStatusTexts {
public:
    void SetLabel2(QByteArrayView text) override { label2 = text.toByteArray(); }
    void SetLabel3(QByteArrayView text) override { label3 = text.toByteArray(); }
    void SetLabel4(QByteArrayView text) override
    {
        label4 = text.toByteArray();
        ++label4Writes;
    }

    QByteArray label2 = "Label2";
    QByteArray label3 = "Label3";
    QByteArray label4 = "Label4";
    int label4Writes = 0;
};

class FakeIndicator : public IIndicator {
public:
    void SetLook(Look newLook) override { look = newLook; }
    Look look = Look::Idle;
};

class FakeErrors : public IErrorReporter {
public:
    void ReportError(const QString& message) override { messages << message; }
    QStringList messages;
};

class FakeCommandList : public ICommandList {
public:
    void Clear() override
    {
        items.clear();
        index = -1;
    }
    void Add(QByteArrayView item) override { items << item.toByteArray(); }
    int Count() const override { return int(items.size()); }
    QByteArray Item(int i) const override { return items.value(i); }
    int ItemIndex() const override { return index; }
    void SetItemIndex(int i) override { index = i >= 0 && i < Count() ? i : -1; }
    QByteArray EditText() const override { return editText; }
    void SetEditText(QByteArrayView text) override { editText = text.toByteArray(); }

    QList<QByteArray> items;
    int index = -1;
    QByteArray editText;
};

// Runs its change handler on every change of text, as the window's field does.
class FakePortEdit : public IPortEdit {
public:
    QString Text() const override { return text; }
    void SetText(const QString& newText) override
    {
        if (newText == text)
            return;
        text = newText;
        history << newText;
        if (onChange)
            onChange();
    }

    QString text = QStringLiteral("255");
    QStringList history;
    std::function<void()> onChange;
};
