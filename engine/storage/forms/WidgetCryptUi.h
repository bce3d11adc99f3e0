#pragma once

#include "engine/storage/CryptUi.h"

namespace sv::engine::forms {

// The encryption windows on a screen. Install it with CryptUi::setInstance() once the
// QApplication exists. The progress window is shown only while the run shows its copy window
// (EngineUi::showsCopyWindow()).
class WidgetCryptUi final : public CryptUi
{
public:
    bool passwordEntry(QString *password) override;
    bool askPassword(QString *password, int wording) override;
    std::unique_ptr<CryptProgress> progressWindow(const QString &fileName, bool encrypt,
                                                  TCopyRun *run) override;
};

} // namespace sv::engine::forms
