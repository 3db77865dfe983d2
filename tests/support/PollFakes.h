// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

// In-memory stand-ins for the window's parts, for testing the logic alone.

#include "format/LogText.h"
#include "poll/views/ICommandList.h"
#include "poll/views/IErrorReporter.h"
#include "poll/views/IIndicator.h"
#include "poll/views/ILog.h"
#include "poll/views/IPortField.h"
#include "poll/views/IStatusTexts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>


// Writes through the same appendLogLine the program uses, and counts appends, so a test can check
// both the text and whether each append happened inside a bulk block.
class FakeLog : public ILog {
public:
    void clearLog() override { text.clear(); }
    void appendLine(QByteArrayView line) override
    {
        appendLogLine(text, line);
        ++appends;
        // updatesSuspended is a depth, not a flag: begin and end calls may nest, and an append
        // counts as suspended while any begin is still open.
        if (updatesSuspended)
            ++suspendedAppends;
    }
    void beginBulkAppend() override { ++updatesSuspended; }
    void endBulkAppend() override { --updatesSuspended; }

    // The log's lines, without their line breaks.
    QList<QByteArray> lines() const
    {
        QList<QByteArray> lines = text.split('\n');
        // Text ending in '\n' splits into a final empty piece ("a\nb\n" gives "a", "b", ""), which
        // is dropped so only real lines stay; an empty log gives one empty piece, removed too,
        // leaving no lines.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // Dropping a trailing '\r' lets lines() read the log the same whichever line ending
        // appendLogLine wrote.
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

// The labels start with their own names, so a test can tell a label never written from one written
// empty; showPortsOrCount and showSampleInterval both write label3, so the later call wins.
class FakeStatus : public IStatusTexts {
public:
    void showConnection(QByteArrayView text) override { label2 = text.toByteArray(); }
    void explainConnection(const QString& why) override { label2Explained = why; }
    void showPortsOrCount(QByteArrayView text) override { label3 = text.toByteArray(); }
    void showSampleInterval(QByteArrayView text) override { label3 = text.toByteArray(); }
    void showReply(QByteArrayView text) override
    {
        label4 = text.toByteArray();
        // Counting writes lets a test tell a reply written again with the same text from no write
        // at all.
        ++label4Writes;
    }

    QByteArray label2 = "Label2";
    QString label2Explained;
    QByteArray label3 = "Label3";
    QByteArray label4 = "Label4";
    int label4Writes = 0;
};

class FakeIndicator : public IIndicator {
public:
    void setLook(Look newLook) override { look = newLook; }
    Look look = Look::Idle;
};

class FakeErrors : public IErrorReporter {
public:
    void reportError(const QString& message) override { messages << message; }
    QStringList messages;
};

class FakeCommandList : public ICommandList {
public:
    void clearItems() override
    {
        // Clearing the items also drops the selection, as -1, so no index points past the empty
        // list.
        items.clear();
        index = -1;
    }
    void appendItem(QByteArrayView item) override { items << item.toByteArray(); }
    int itemCount() const override { return int(items.size()); }
    // value() gives an empty array for an index out of range instead of failing.
    QByteArray itemAt(int i) const override { return items.value(i); }
    int selectedIndex() const override { return index; }
    // An index out of range clears the selection to -1 rather than keeping the old one.
    void selectIndex(int i) override { index = i >= 0 && i < itemCount() ? i : -1; }
    QByteArray fieldText() const override { return editText; }
    void setFieldText(QByteArrayView text) override { editText = text.toByteArray(); }

    QList<QByteArray> items;
    int index = -1;
    QByteArray editText;
};

class FakePortField : public IPortField {
public:
    QString portText() const override { return text; }
    void setPortText(const QString& newText) override
    {
        text = newText;
        // history keeps every text set, repeats included, in the order they came.
        history << newText;
    }

    // The field starts as "255", not empty.
    QString text = QStringLiteral("255");
    QStringList history;
};
