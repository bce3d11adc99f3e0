#pragma once

#include "shared/JobFile.h"

#include <QWidget>

namespace sv::editor::forms {

// Wizard page "Compression": the archive's name, its protection and where it is built.
class CompressionPage : public QWidget
{
    Q_OBJECT

public:
    explicit CompressionPage(QWidget *parent = nullptr);

    // The `ZipOpt` keys but `Use`, which the method page owns. Loading asks nothing.
    void loadFrom(const shared::JobFile &job);
    void storeInto(shared::JobFile &job) const;
    // The check when the wizard leaves the page: shows its message and returns false to stay.
    bool checkLeave();

    QString archiveName() const;
    bool isProtected() const;
    QString workingFolder() const;
};

} // namespace sv::editor::forms
