// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

#include <memory>

class ISettingsStore;
class PortLookup;
class PollSession;
struct PollViews;
struct SetActionViews;
class TCommPortDriver;

// The "set" action and the port field: recalls and remembers the port
// number, probes the first ports, and connects to the chosen one.
class PortSetup {
public:
    static constexpr int kProbedPorts = 21;

    PortSetup(TCommPortDriver& driver, PollSession& session, const PollViews& views,
              const SetActionViews& controls);
    ~PortSetup();

    // The "set" button, also run once at start-up. False when a failure of
    // the settings store was reported and the rest of the action skipped.
    bool Button1Click();
    // Every change of the port field's text, whether typed or set here.
    // False when a failure of the settings store was reported.
    bool Edit1Change();
private:
    // Sets the field's text and, when that changes it, runs Edit1Change;
    // false when that failed.
    bool setPortText(const QString& text);
    bool report(const QString& error);
    void probePorts();

    TCommPortDriver& m_driver;
    PollSession& m_session;
    const PollViews& m_views;
    const SetActionViews& m_controls;
    std::unique_ptr<ISettingsStore> m_store;
    // The lookup of the last set action, which also explains its failure.
    std::unique_ptr<PortLookup> m_lookup;
};
