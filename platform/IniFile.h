#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace sv::platform {

// An INI file with the rules of the Windows private-profile functions that the suite's file
// formats rely on: sections and keys compared without regard to case, values cut at 2047
// characters on reading, writes that update in place (a new key goes to the end of its section,
// a new section to the end of the file, every other line is kept as it was), booleans "1"/"0",
// an absent value giving the caller's default.
//
// The file is read once when the object is made; writes change the text in memory and save()
// writes it back through a temporary file renamed over the target, so a crash never leaves half
// a file. Files are written as UTF-8 with CRLF line ends; a file that is not valid UTF-8 was made
// by an older version and is read as cp1252.
class IniFile
{
public:
    explicit IniFile(const QString &path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    QString path() const;
    bool exists() const; // the file existed when it was read (or has been saved since)

    QStringList sections() const;
    QStringList keys(const QString &section) const;
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // Any integer other than 0 is true; a text that is not an integer gives the default.
    bool readBool(const QString &section, const QString &key, bool def) const;
    // A text that is not a decimal integer gives the default.
    int readInteger(const QString &section, const QString &key, int def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeInteger(const QString &section, const QString &key, int value);
    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);

    bool isModified() const;
    // Writes the file when it was modified; true on success. On failure the file on disk is
    // left as it was and `error` receives a French text.
    [[nodiscard]] bool save(QString *error = nullptr);
    // Forgets unsaved changes and reads the file again.
    void reload();

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace sv::platform
