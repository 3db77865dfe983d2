#pragma once

#include "ISettingsStore.h"
#include "PortNaming.h"

#include <functional>
#include <memory>

class IErrorReporter;
class ILog;
class IPortEdit;
class IStatusTexts;
class ReplyRenderer;
class TCommPortDriver;
class TimeStamper;

using SettingsStoreFactory = std::function<std::unique_ptr<ISettingsStore>()>;
// Makes the port naming of one set action (reading the user's pins).
using PortResolverFactory = std::function<PortResolver()>;

// The "set" action and the port field: recalls and remembers the port
// number, probes the first ports, and connects to the chosen one.
class PortSetup {
public:
    static constexpr int kProbedPorts = 21;

    PortSetup(TCommPortDriver& driver, IPortEdit& edit, ILog& log, IStatusTexts& status,
              ReplyRenderer& renderer, const TimeStamper& stamper, IErrorReporter& errors,
              SettingsStoreFactory openStore, PortResolverFactory makeResolver);

    // The "set" button, also run once at start-up. False when a failure of
    // the settings store was reported and the rest of the action skipped.
    bool Button1Click();
    // Every change of the port field's text.
    void Edit1Change();

private:
    // Sets the field's text; false when the change handler it ran failed.
    bool SetEditText(const QString& text);
    bool Report(const SettingsError& error);
    void ProbePorts();

    TCommPortDriver& m_driver;
    IPortEdit& m_edit;
    ILog& m_log;
    IStatusTexts& m_status;
    ReplyRenderer& m_renderer;
    const TimeStamper& m_stamper;
    IErrorReporter& m_errors;
    SettingsStoreFactory m_openStore;
    PortResolverFactory m_makeResolver;
    std::unique_ptr<ISettingsStore> m_store;
    bool m_changeFailed = false;
};
