// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

#include <memory>
#include <optional>

class ISettingsStore;
class PortLookup;
struct PollViews;
struct SetActionViews;
class ILine;

// The "set" action's port choice and the port field: recalls and remembers
// the port number, probes the first ports, and says why the chosen one did
// not open. The session that owns it opens the chosen port.
class PortSetup {
public:
    static constexpr int kProbedPorts = 21;

    PortSetup(ILine& line, const PollViews& views, const SetActionViews& controls);
    ~PortSetup();

    // The set action up to the opening of the port: the number to open
    // (1-based), or none when a failure of the settings store was reported
    // and the rest of the action skipped.
    std::optional<int> choosePort();
    // The end of the set action, once port `number` opened or not.
    void explainConnection(int number, bool opened);
    // Every change of the port field's text, whether typed or set here.
    // False when a failure of the settings store was reported.
    bool portFieldChanged();
private:
    // Sets the field's text and, when that changes it, runs
    // portFieldChanged(); false when that failed.
    bool setPortText(const QString& text);
    bool report(const QString& error);
    void probePorts();

    ILine& m_line;
    const PollViews& m_views;
    const SetActionViews& m_controls;
    std::unique_ptr<ISettingsStore> m_store;
    // The lookup of the last set action, which also explains its failure.
    std::unique_ptr<PortLookup> m_lookup;
};
