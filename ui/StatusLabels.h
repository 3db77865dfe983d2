#pragma once

#include "IStatusTexts.h"

class CaptionLabel;

// The status texts, shown by the window's three status labels.
class StatusLabels : public IStatusTexts {
public:
    StatusLabels(CaptionLabel& label2, CaptionLabel& label3, CaptionLabel& label4);

    void SetLabel2(QByteArrayView text) override;
    void SetLabel3(QByteArrayView text) override;
    void SetLabel4(QByteArrayView text) override;

private:
    CaptionLabel& m_label2;
    CaptionLabel& m_label3;
    CaptionLabel& m_label4;
};
