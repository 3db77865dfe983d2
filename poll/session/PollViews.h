// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "poll/files/ISettingsStore.h"
#include "poll/files/PortLookup.h"

#include <functional>
#include <memory>

class ICommandList;
class IErrorReporter;
class IIndicator;
class ILog;
class IPortField;
class IStatusTexts;

// What a polling session shows its work in. All of it outlives the session.
struct PollViews {
    ILog& log;
    IStatusTexts& status;
    IIndicator& indicator;
    IErrorReporter& errors;
};

using SettingsStoreFactory = std::function<std::unique_ptr<ISettingsStore>()>;
// Makes the port lookup of one set action (reading the user's pins).
using PortLookupFactory = std::function<PortLookup()>;

// What the set action and the command list work on, and where the set
// action keeps and finds its configuration. All of it outlives the session.
struct SetActionViews {
    ICommandList& commands;
    IPortField& portField;
    // Opens the settings store; each set action opens it anew.
    SettingsStoreFactory openStore;
    PortLookupFactory makePortLookup;
};
