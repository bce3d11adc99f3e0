#pragma once

// The keys of a job file as one table, used only inside JobFile. Each row names a key, the member
// that holds it, how its text is stored, the value it takes on each side when absent, when the
// engine reads it and when the editor writes it. Loading and saving walk the rows in order, which
// is the order of a new file: a new key is one more row.

#include "shared/JobFile.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <span>
#include <variant>

namespace sv::platform {
class IniFile;
}

namespace sv::shared::jobkeys {

extern const QString kInfos;
extern const QString kCopy;
extern const QString kRstOpt;
extern const QString kZipOpt;
extern const QString kBurnOpt;
extern const QString kMiscOpt;
extern const QString kFTPOptions;
extern const QString kEncryptOpt;
extern const QString kAutoDelete;
extern const QString kStaticSchdl;
extern const QString kErrorOpt;
extern const QString kSmartRelink;
extern const QString kLinkAfter;
extern const QString kLinkBefore;
extern const QString kStartMessage;
extern const QString kRegistryOpt;
extern const QString kRmvbOpt;
extern const QString kReportOpt;
extern const QString kCache;
extern const QString kCopyList;
extern const QString kDuvarel;

// The member a key is kept in.
using FieldRef = std::variant<bool *, int *, QString *, QStringList *, QChar *, QDateTime *>;
using Field = FieldRef (*)(JobFile &);

template <auto Part, auto Member> FieldRef field(JobFile &job)
{
    return &(job.*Part.*Member);
}

// How a key's text maps to its member (bool, int and QString members read and write as such).
enum class Kind
{
    Value,
    BarList,       // "a|b|c", items trimmed; a blank text is an empty list
    SemicolonList, // "a;b;c", the same with ';'
    Drive,         // the first letter read, written "X:\"
    Letter,        // the first letter read, written alone
    Password,      // scrambled with the GUID
    DateTime,      // regional date and long time
    NonBlank       // a blank text counts as absent
};

// Which of load and save handle a key.
enum class Use
{
    Both,
    LoadOnly, // engine keys the editor never writes, and keys a save must leave alone
    SaveOnly  // keys whose stored value is never taken back
};

// What the rules of a row see: the record, the file and, while saving, the save's options.
struct KeyContext
{
    const JobFile &job;
    const platform::IniFile &ini;
    const JobSaveOptions *options = nullptr; // null while loading
};

using When = bool (*)(const KeyContext &);
// A member's value when its key is absent, for one side: none (the member's own), a flag, a
// number, a UTF-8 text (a list of one item for a list member, its first letter for a letter), or
// a text known only when the job is loaded.
using DefaultValue = std::variant<std::monostate, bool, int, const char *, QString (*)()>;
// Sets a key's default from values read before it, just before the key is read.
using Prepare = void (*)(JobFile &, const platform::IniFile &, bool editor);
// The text saved when it is not the member's own.
using Stored = QString (*)(const JobFile &);

struct JobKey
{
    const QString *section = nullptr;
    const char *name = nullptr;
    Field field = nullptr;
    Kind kind = Kind::Value;
    DefaultValue editorDefault;
    DefaultValue engineDefault;
    When engineReads = nullptr; // null: always (the editor reads every key it loads)
    When written = nullptr;     // null: always
    Use use = Use::Both;
    Prepare prepare = nullptr;
    Stored stored = nullptr;

    constexpr JobKey as(Kind k) const { return with<&JobKey::kind>(k); }
    constexpr JobKey defaults(DefaultValue editor, DefaultValue engine) const
    {
        return with<&JobKey::editorDefault>(editor).template with<&JobKey::engineDefault>(engine);
    }
    constexpr JobKey readIf(When w) const { return with<&JobKey::engineReads>(w); }
    constexpr JobKey writtenIf(When w) const { return with<&JobKey::written>(w); }
    constexpr JobKey loadOnly() const { return with<&JobKey::use>(Use::LoadOnly); }
    constexpr JobKey saveOnly() const { return with<&JobKey::use>(Use::SaveOnly); }
    constexpr JobKey preparedBy(Prepare p) const { return with<&JobKey::prepare>(p); }
    constexpr JobKey storedAs(Stored s) const { return with<&JobKey::stored>(s); }

    // A copy of the row with one member changed.
    template <auto Member, class Value> constexpr JobKey with(Value value) const
    {
        JobKey r = *this;
        r.*Member = value;
        return r;
    }
};

// Every key JobFile loads and saves, in the order of a new file.
std::span<const JobKey> jobKeys();

// Sets the member to the side's default when the row has one.
void applyDefault(const JobKey &key, JobFile &job, Defaults side);
// Reads the key with the member's current value as the default.
void readKey(const platform::IniFile &ini, const JobKey &key, JobFile &job);
void writeKey(platform::IniFile &ini, const JobKey &key, JobFile &job);

} // namespace sv::shared::jobkeys
