// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

// The whole window against a pseudo-terminal as COM1, in a scratch
// configuration and working folder, with failures collected instead of
// shown in boxes.

#include "tests/support/PollFakes.h"
#include "tests/support/Pty.h"
#include "tests/support/TestEnv.h"
#include "ui/LogMemo.h"
#include "ui/Unit1.h"

#include <QFile>
#include <QTest>

#include <functional>
#include <memory>

inline const QDateTime kFormTime(QDate(2026, 12, 15), QTime(14, 5));
inline const QByteArray kFormStamp = "Polled At: 15/12/2026 14:05 ";

// How the rig's window starts.
struct FormStart {
    bool withPort = true;
    bool injectErrors = true;
    // COM1's device; empty: the rig's own pseudo-terminal.
    QString com1 = {};
    // Runs in the scratch folders before the window is made (to leave a
    // command list file there, say).
    std::function<void()> prepare = {};
};

struct FormRig {
    TestEnv env;
    Pty com1;
    FakeErrors errors;
    std::unique_ptr<TForm1> form;

    explicit FormRig(bool withPort = true, bool injectErrors = true)
        : FormRig(FormStart{withPort, injectErrors, {}, {}})
    {
    }

    explicit FormRig(const FormStart& start)
    {
        const QString device = start.com1.isEmpty() ? com1.devicePath() : start.com1;
        env.pinOnly({{"COM1", start.withPort ? device : QString()}});
        if (start.prepare)
            start.prepare();
        form = std::make_unique<TForm1>(start.injectErrors ? &errors : nullptr);
        form->session().stamperForTests().setSeparators({'/', ':'});
        form->session().stamperForTests().setClock([] { return kFormTime; });
    }

    template <typename Widget = QWidget>
    Widget* child(const char* name) const
    {
        return form->findChild<Widget*>(QLatin1String(name));
    }

    bool show()
    {
        form->show();
        return QTest::qWaitForWindowExposed(form.get());
    }
};
