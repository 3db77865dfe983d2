#pragma once

#include <QString>

#include <memory>

class ISettingsStore;
class PortLookup;
struct CaptureState;
struct PollViews;
class TCommPortDriver;
class TimeStamper;

// The "set" action and the port field: recalls and remembers the port
// number, probes the first ports, and connects to the chosen one.
class PortSetup {
public:
    static constexpr int kProbedPorts = 21;

    PortSetup(TCommPortDriver& driver, CaptureState& capture, const TimeStamper& stamper, const PollViews& views);
    ~PortSetup();

    // The "set" button, also run once at start-up. False when a failure of
    // the settings store was reported and the rest of the action skipped.
    bool Button1Click();
    // Every change of the port field's text, whether typed or set here.
    // False when a failure of the settings store was reported.
    bool Edit1Change();
    // Opens port `number` (1-based) through the driver's naming and, when
    // it opens, starts a new log with the connection header; the end of the
    // set action. True when the port is open.
    bool connectPort(int number);

private:
    // Sets the field's text and, when that changes it, runs Edit1Change;
    // false when that failed.
    bool setPortText(const QString& text);
    bool report(const QString& error);
    void probePorts();

    TCommPortDriver& m_driver;
    CaptureState& m_capture;
    const TimeStamper& m_stamper;
    const PollViews& m_views;
    std::unique_ptr<ISettingsStore> m_store;
    // The lookup of the last set action, which also explains its failure.
    std::unique_ptr<PortLookup> m_lookup;
};
