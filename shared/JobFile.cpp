#include "shared/JobFile.h"

#include "platform/IniFile.h"
#include "platform/TempFiles.h"
#include "shared/Scrambler.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace sv::shared {

using platform::IniFile;

namespace {

const QString kInfos = QStringLiteral("Infos");
const QString kCopy = QStringLiteral("Copy");
const QString kRstOpt = QStringLiteral("RstOpt");
const QString kZipOpt = QStringLiteral("ZipOpt");
const QString kBurnOpt = QStringLiteral("BurnOpt");
const QString kMiscOpt = QStringLiteral("MiscOpt");
const QString kFTPOptions = QStringLiteral("FTPOptions");
const QString kEncryptOpt = QStringLiteral("EncryptOpt");
const QString kAutoDelete = QStringLiteral("AutoDelete");
const QString kStaticSchdl = QStringLiteral("StaticSchdl");
const QString kErrorOpt = QStringLiteral("ErrorOpt");
const QString kSmartRelink = QStringLiteral("SmartRelink");
const QString kLinkAfter = QStringLiteral("LinkAfter");
const QString kLinkBefore = QStringLiteral("LinkBefore");
const QString kStartMessage = QStringLiteral("StartMessage");
const QString kRegistryOpt = QStringLiteral("RegistryOpt");
const QString kRmvbOpt = QStringLiteral("RmvbOpt");
const QString kReportOpt = QStringLiteral("ReportOpt");
const QString kCache = QStringLiteral("Cache");
const QString kCopyList = QStringLiteral("CopyList");
const QString kDuvarel = QStringLiteral("Duvarel");

// Engine defaults that have no key of their own in any setting.
const QString kDefaultMailSender = QStringLiteral("sarvio-noreply@localhost");
const QString kDefaultMailHost = QStringLiteral("localhost");

QString L(const char *text)
{
    return QString::fromUtf8(text);
}

// "a | b|c" -> "a", "b", "c". A blank text is an empty list, not a list of one empty item.
QStringList splitTrimmed(const QString &text, QChar separator)
{
    if (text.trimmed().isEmpty())
        return {};
    QStringList items = text.split(separator);
    for (QString &item : items)
        item = item.trimmed();
    return items;
}

QChar firstLetter(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? QChar() : t.at(0);
}

QString missingFileError(const QString &path)
{
    return L("Fichier de copie introuvable : %1").arg(QDir::toNativeSeparators(path));
}

// Opens an existing job file for one of the targeted writers.
bool openExisting(IniFile &ini, QString *error)
{
    if (ini.exists())
        return true;
    if (error)
        *error = missingFileError(ini.path());
    return false;
}

bool saveIni(IniFile &ini, QString *error)
{
    QString e;
    if (ini.save(&e))
        return true;
    if (error)
        *error = e;
    return false;
}

QString defaultZipTempPath()
{
    return platform::tempDir() + QStringLiteral("SvTemp/");
}

void setDefaults(JobFile &job, Defaults side)
{
    const bool editor = side == Defaults::Editor;

    job.infos = Infos{};

    Copy &c = job.copy;
    c = Copy{};
    c.Method = MethodStandard;
    c.Mode = editor ? ModeDifferential : ModeAllFiles;
    c.Source = editor ? QStringList{} : QStringList{QStringLiteral(" ")};
    c.Destination = editor ? QString() : QStringLiteral(" ");
    c.Recursive = editor ? RecursiveAll : RecursiveNone;
    c.UseAutoExcludeList = editor;
    c.ArchAttrReset = true;
    c.DateRelativeUse = !editor;
    c.DateValue = editor ? JobFile::formatDate(QDate::currentDate()) : QStringLiteral("0");

    job.rstOpt = RstOpt{};
    job.rstOpt.Use = editor;

    ZipOpt &z = job.zipOpt;
    z = ZipOpt{};
    z.ZFileName = QStringLiteral("Sauvegarde.zip");
    z.ZTempPath = defaultZipTempPath();
    z.ZInPlaceProceed = true;

    job.burnOpt = BurnOpt{};

    job.miscOpt = MiscOpt{};
    job.miscOpt.NoAutoClose = editor;

    job.ftpOptions = FTPOptions{};
    job.ftpOptions.UseCreated = !editor;

    job.encryptOpt = EncryptOpt{};

    job.autoDelete = AutoDelete{};
    job.autoDelete.Param = QStringLiteral("5");
    job.autoDelete.BeforeCopy = editor;

    job.staticSchdl = StaticSchdl{};

    ErrorOpt &e = job.errorOpt;
    e = ErrorOpt{};
    e.RetryNumber = 3;
    e.AutoDelay = editor ? 10 : 5;
    e.DontCloseWinOnError = true;

    job.smartRelink = SmartRelink{};

    job.linkAfter = LinkAfter{};
    job.linkBefore = LinkBefore{};
    job.linkBefore.TimerValue = editor ? QStringLiteral("1") : QStringLiteral("5");

    StartMessage &m = job.startMessage;
    m = StartMessage{};
    m.Message = editor ? QString() : L("Lancer la copie ?");
    // The editor shows an empty delay field, which it saves as 10.
    m.AutoTimer = editor ? 10 : 10000;

    job.registryOpt = RegistryOpt{};
    job.registryOpt.FileName = QStringLiteral("Registry.reg");

    RmvbOpt &r = job.rmvbOpt;
    r = RmvbOpt{};
    r.DiskPresenceLetter = QLatin1Char('a');
    r.DiskNameLetter = QLatin1Char('a');
    r.DiskSerialLetter = QLatin1Char('a');

    ReportOpt &p = job.reportOpt;
    p = ReportOpt{};
    p.LogDates = true;
    p.Percent = editor ? 0 : 100;
    p.MailSender = editor ? QString() : kDefaultMailSender;
    p.MailSMTP = editor ? QString() : kDefaultMailHost;
    p.MailPort = 25;
    p.MailSubject = editor ? L("Sarvio - Rapport de sauvegarde") : L("Rapport de copie Sarvio");

    job.cache = Cache{};
    job.copyList.clear();
    job.duvarel = Duvarel{};
}

// Reads with the member's current value as the default.
struct Reader
{
    const IniFile &ini;
    QString section;

    void get(const QString &key, bool &v) const { v = ini.readBool(section, key, v); }
    void get(const QString &key, int &v) const { v = ini.readInteger(section, key, v); }
    void get(const QString &key, QString &v) const { v = ini.readString(section, key, v); }
    void getList(const QString &key, QStringList &v, QChar separator) const
    {
        if (ini.valueExists(section, key))
            v = splitTrimmed(ini.readString(section, key), separator);
    }
    void getDrive(const QString &key, QChar &v) const
    {
        if (ini.valueExists(section, key))
            v = firstLetter(ini.readString(section, key));
    }
    void getDateTime(const QString &key, QDateTime &v) const
    {
        if (ini.valueExists(section, key))
            v = JobFile::parseDateTime(ini.readString(section, key));
    }
    void getPassword(const QString &key, QString &v, const QString &guid) const
    {
        if (ini.valueExists(section, key))
            v = decodeStoredPassword(ini.readString(section, key), guid);
    }
    // A blank value counts as absent.
    void getNonBlank(const QString &key, QString &v) const
    {
        const QString s = ini.readString(section, key);
        if (!s.trimmed().isEmpty())
            v = s;
    }
};

struct Writer
{
    IniFile &ini;
    QString section;

    void put(const QString &key, bool v) const { ini.writeBool(section, key, v); }
    void put(const QString &key, int v) const { ini.writeInteger(section, key, v); }
    void put(const QString &key, const QString &v) const { ini.writeString(section, key, v); }
    void put(const QString &key, const char *v) const = delete;
    void putList(const QString &key, const QStringList &v, QChar separator) const
    {
        ini.writeString(section, key, v.join(separator));
    }
    void putDrive(const QString &key, QChar v) const
    {
        ini.writeString(section, key, JobFile::formatDrive(v));
    }
    void putPassword(const QString &key, const QString &plain, const QString &guid) const
    {
        ini.writeString(section, key, encodeStoredPassword(plain, guid));
    }
};

} // namespace

// ------------------------------------------------------------------------------------------------
// Section helpers

int showModeFromListIndex(int index)
{
    switch (index) {
    case 1:
        return ShowMinimised;
    case 2:
        return ShowMaximised;
    case 3:
        return ShowHidden;
    default:
        return ShowNormal;
    }
}

int listIndexFromShowMode(int showMode)
{
    switch (showMode) {
    case ShowMinimised:
        return 1;
    case ShowMaximised:
        return 2;
    case ShowHidden:
        return 3;
    default:
        return 0;
    }
}

int Copy::dateValueDays(int def) const
{
    bool ok = false;
    const int n = DateValue.trimmed().toInt(&ok);
    return ok ? n : def;
}

void Copy::setDateValueDays(int days)
{
    DateValue = QString::number(days);
}

QDate Copy::dateValueDate() const
{
    return JobFile::parseDate(DateValue);
}

void Copy::setDateValueDate(const QDate &date)
{
    DateValue = JobFile::formatDate(date);
}

int AutoDelete::paramValue(int def) const
{
    bool ok = false;
    const int n = Param.trimmed().toInt(&ok);
    return ok ? n : def;
}

int LinkBefore::timerSeconds(int def) const
{
    bool ok = false;
    const int n = TimerValue.trimmed().toInt(&ok);
    return ok ? n : def;
}

ReportShowing ReportOpt::showing() const
{
    if (!ShowAtEnd)
        return ReportShowing::Never;
    return AskBeforeShowing ? ReportShowing::Ask : ReportShowing::Always;
}

void ReportOpt::setShowing(ReportShowing showing)
{
    AskBeforeShowing = showing == ReportShowing::Ask;
    ShowAtEnd = showing != ReportShowing::Never;
}

// ------------------------------------------------------------------------------------------------
// Formats

QString JobFile::newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool JobFile::isGuid(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    return re.match(text).hasMatch();
}

namespace {

QString dateFormatOf(const QLocale &locale)
{
    return locale.dateFormat(QLocale::ShortFormat);
}

// The long time form without the time zone, which would not read back reliably.
QString timeFormatOf(const QLocale &locale)
{
    QString f = locale.timeFormat(QLocale::LongFormat);
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

QList<QLocale> readingLocales()
{
    QList<QLocale> locales{QLocale()};
    const QLocale french(QLocale::French, QLocale::France);
    if (QLocale().name() != french.name())
        locales.append(french);
    return locales;
}

// Two-digit years of older files: the short form of some locales is "dd/MM/yy".
QDate fixCentury(QDate d)
{
    if (d.isValid() && d.year() < 100)
        d = d.addYears(d.year() < 50 ? 2000 : 1900);
    return d;
}

} // namespace

QString JobFile::formatDate(const QDate &date)
{
    if (!date.isValid())
        return QString();
    const QLocale locale;
    return locale.toString(date, dateFormatOf(locale));
}

QString JobFile::formatDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QLocale locale;
    return locale.toString(dateTime, dateFormatOf(locale) + QLatin1Char(' ') + timeFormatOf(locale));
}

QDate JobFile::parseDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    for (const QLocale &locale : readingLocales()) {
        QDate d = locale.toDate(t, dateFormatOf(locale));
        if (!d.isValid())
            d = fixCentury(locale.toDate(t, QStringLiteral("dd/MM/yy")));
        if (d.isValid())
            return d;
        // A date-time where a date is expected keeps its date.
        const QDateTime dt = parseDateTime(t);
        if (dt.isValid())
            return dt.date();
    }
    return QDate::fromString(t, Qt::ISODate);
}

QDateTime JobFile::parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    for (const QLocale &locale : readingLocales()) {
        const QString date = dateFormatOf(locale);
        const QStringList formats{date + QLatin1Char(' ') + timeFormatOf(locale),
                                  date + QLatin1Char(' ') + locale.timeFormat(QLocale::ShortFormat),
                                  locale.dateTimeFormat(QLocale::ShortFormat),
                                  locale.dateTimeFormat(QLocale::LongFormat)};
        for (const QString &f : formats) {
            const QDateTime dt = locale.toDateTime(t, f);
            if (dt.isValid())
                return dt;
        }
        // A date alone is midnight of that day.
        const QDate d = locale.toDate(t, date);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QString JobFile::formatDrive(QChar letter)
{
    if (letter.isNull() || letter.isSpace())
        return QString();
    return QString(letter) + QStringLiteral(":\\");
}

QString JobFile::passwordDigest(const QString &plain)
{
    return PasswordDigest(plain);
}

QString JobFile::reportFileName(const QString &typed)
{
    QString name = typed.trimmed();
    if (name.isEmpty())
        return name;
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        name.truncate(dot);
    return name + QStringLiteral(".RP4");
}

bool JobFile::isDynamicDestination(const QString &destination)
{
    return destination.trimmed().isEmpty() ||
           destination.contains(QLatin1String("%SV_"), Qt::CaseInsensitive);
}

// ------------------------------------------------------------------------------------------------
// Loading

JobFile::JobFile(Defaults defaults)
{
    setDefaults(*this, defaults);
}

bool JobFile::load(const QString &path, Defaults defaults, QString *error)
{
    IniFile ini(path);
    if (!ini.exists()) {
        setDefaults(*this, defaults);
        m_guidCreated = false;
        if (error)
            *error = missingFileError(path);
        return false;
    }
    load(ini, defaults);
    return true;
}

void JobFile::load(const IniFile &ini, Defaults defaults)
{
    setDefaults(*this, defaults);
    const bool editor = defaults == Defaults::Editor;

    // Infos first: its GUID keys every password read afterwards.
    {
        const Reader r{ini, kInfos};
        infos.GUID = ini.readString(kInfos, QStringLiteral("GUID")).trimmed();
        m_guidCreated = infos.GUID.isEmpty();
        if (m_guidCreated)
            infos.GUID = newGuid();
        r.get(QStringLiteral("Owner"), infos.Owner);
        r.get(QStringLiteral("Description"), infos.Description);
        r.getDateTime(QStringLiteral("CreationDate"), infos.CreationDate);
        r.getDateTime(QStringLiteral("LastRun"), infos.LastRun);
    }
    const QString &guid = infos.GUID;

    {
        const Reader r{ini, kCopy};
        Copy &c = copy;
        r.get(QStringLiteral("Method"), c.Method);
        r.get(QStringLiteral("Mode"), c.Mode);
        if (editor)
            c.Mode = ((c.Mode % 3) + 3) % 3;
        r.getList(QStringLiteral("Source"), c.Source, QLatin1Char('|'));
        r.get(QStringLiteral("Destination"), c.Destination);
        r.get(QStringLiteral("Recursive"), c.Recursive);
        r.get(QStringLiteral("DeleteDestDirectory"), c.DeleteDestDirectory);
        r.get(QStringLiteral("CheckAfter"), c.CheckAfter);
        r.get(QStringLiteral("DelAfter"), c.DelAfter);
        r.get(QStringLiteral("HiddenAndSystem"), c.HiddenAndSystem);
        r.get(QStringLiteral("OverwriteRO"), c.OverwriteRO);
        r.get(QStringLiteral("KeepAttr"), c.KeepAttr);
        r.get(QStringLiteral("DestMustExists"), c.DestMustExists);
        r.get(QStringLiteral("IgnoreSysShared"), c.IgnoreSysShared);
        r.get(QStringLiteral("UseAutoExcludeList"), c.UseAutoExcludeList);
        r.get(QStringLiteral("RecopyIfDestModified"), c.RecopyIfDestModified);
        r.get(QStringLiteral("IncludeExcludeMode"), c.IncludeExcludeMode);
        if (editor || c.IncludeExcludeMode == FilterInclude || c.IncludeExcludeMode == FilterExclude) {
            r.getList(QStringLiteral("IncludeExcludeParams"), c.IncludeExcludeParams, QLatin1Char(';'));
            c.IncludeExcludeParams.removeAll(QString());
        }
        r.get(QStringLiteral("FullInEx"), c.FullInEx);
        r.get(QStringLiteral("SizeUse1"), c.SizeUse1);
        r.get(QStringLiteral("SizeLw1"), c.SizeLw1);
        r.get(QStringLiteral("SizeEq1"), c.SizeEq1);
        r.get(QStringLiteral("SizeHg1"), c.SizeHg1);
        r.get(QStringLiteral("KeySize1"), c.KeySize1);
        r.get(QStringLiteral("SizeUse2"), c.SizeUse2);
        r.get(QStringLiteral("SizeLw2"), c.SizeLw2);
        r.get(QStringLiteral("SizeEq2"), c.SizeEq2);
        r.get(QStringLiteral("SizeHg2"), c.SizeHg2);
        r.get(QStringLiteral("KeySize2"), c.KeySize2);
        r.get(QStringLiteral("ArchAttrReset"), c.ArchAttrReset);
        r.get(QStringLiteral("ArchAttrSelectiveMode"), c.ArchAttrSelectiveMode);
        r.get(QStringLiteral("ArchAttrMode"), c.ArchAttrMode);
        r.get(QStringLiteral("TreeOnly"), c.TreeOnly);
        r.get(QStringLiteral("Simulation"), c.Simulation);
        r.get(QStringLiteral("OldFileNames"), c.OldFileNames);
        r.get(QStringLiteral("DateUse"), c.DateUse);
        r.get(QStringLiteral("DateRelativeUse"), c.DateRelativeUse);
        r.get(QStringLiteral("AbsoluteDateUse"), c.AbsoluteDateUse);
        // An age defaults to 0 days, a fixed date to today.
        c.DateValue = c.DateRelativeUse ? QStringLiteral("0") : formatDate(QDate::currentDate());
        r.get(QStringLiteral("DateValue"), c.DateValue);
        r.get(QStringLiteral("DateL"), c.DateL);
        r.get(QStringLiteral("DateE"), c.DateE);
        r.get(QStringLiteral("DateH"), c.DateH);

        r.get(QStringLiteral("NetworkSrcOpt"), c.NetworkSrcOpt);
        if (editor || c.NetworkSrcOpt >= NetworkConnect) {
            r.getDrive(QStringLiteral("NetworkSrcDrive"), c.NetworkSrcDrive);
            r.getPassword(QStringLiteral("NetworkSrcPwd"), c.NetworkSrcPwd, guid);
            r.get(QStringLiteral("NetworkSrcPath"), c.NetworkSrcPath);
            r.get(QStringLiteral("NetworkSrcUnmount"), c.NetworkSrcUnmount);
        }
        r.get(QStringLiteral("NetworkDstOpt"), c.NetworkDstOpt);
        if (editor || c.NetworkDstOpt >= NetworkConnect) {
            r.getDrive(QStringLiteral("NetworkDstDrive"), c.NetworkDstDrive);
            r.getPassword(QStringLiteral("NetworkDstPwd"), c.NetworkDstPwd, guid);
            r.get(QStringLiteral("NetworkDstPath"), c.NetworkDstPath);
            r.get(QStringLiteral("NetworkDstUnmount"), c.NetworkDstUnmount);
        }
    }

    {
        const Reader r{ini, kRstOpt};
        r.get(QStringLiteral("Use"), rstOpt.Use);
        r.get(QStringLiteral("CopySVLoader"), rstOpt.CopySVLoader);
    }

    {
        const Reader r{ini, kZipOpt};
        ZipOpt &z = zipOpt;
        r.get(QStringLiteral("Use"), z.Use);
        if (editor || z.Use) {
            r.getNonBlank(QStringLiteral("ZFileName"), z.ZFileName);
            r.get(QStringLiteral("ZProtect"), z.ZProtect);
            if (editor || z.ZProtect)
                r.getPassword(QStringLiteral("ZPwd"), z.ZPwd, guid);
            r.get(QStringLiteral("ZRTCompress"), z.ZRTCompress);
            r.getNonBlank(QStringLiteral("ZTempPath"), z.ZTempPath);
            r.get(QStringLiteral("ZInPlaceProceed"), z.ZInPlaceProceed);
            r.get(QStringLiteral("ZJustStore"), z.ZJustStore);
        }
    }

    {
        const Reader r{ini, kBurnOpt};
        r.get(QStringLiteral("Use"), burnOpt.Use);
        r.get(QStringLiteral("Mode"), burnOpt.Mode);
        r.get(QStringLiteral("CDName"), burnOpt.CDName);
        r.get(QStringLiteral("CleanBurnZoneBefore"), burnOpt.CleanBurnZoneBefore);
        r.get(QStringLiteral("CleanBurnZoneAfter"), burnOpt.CleanBurnZoneAfter);
    }

    {
        const Reader r{ini, kMiscOpt};
        r.get(QStringLiteral("ShowFilesAtEnd"), miscOpt.ShowFilesAtEnd);
        r.get(QStringLiteral("VsHide"), miscOpt.VsHide);
        r.get(QStringLiteral("Trace"), miscOpt.Trace);
        r.get(QStringLiteral("NoEndWin"), miscOpt.NoEndWin);
        r.get(QStringLiteral("NoAutoClose"), miscOpt.NoAutoClose);
        r.get(QStringLiteral("ChangeState"), miscOpt.ChangeState);
        r.get(QStringLiteral("NewState"), miscOpt.NewState);
    }

    {
        const Reader r{ini, kFTPOptions};
        FTPOptions &f = ftpOptions;
        r.get(QStringLiteral("Use"), f.Use);
        if (editor || f.Use) {
            r.get(QStringLiteral("Mode"), f.Mode);
            r.get(QStringLiteral("Server"), f.Server);
            r.get(QStringLiteral("Disk"), f.Disk);
            r.get(QStringLiteral("Directory"), f.Directory);
            r.get(QStringLiteral("User"), f.User);
            r.getPassword(QStringLiteral("Password"), f.Password, guid);
            r.get(QStringLiteral("UseCreated"), f.UseCreated);
            r.get(QStringLiteral("WebDriveCopyName"), f.WebDriveCopyName);
        }
    }

    {
        const Reader r{ini, kEncryptOpt};
        EncryptOpt &e = encryptOpt;
        r.get(QStringLiteral("Use"), e.Use);
        r.get(QStringLiteral("Ask"), e.Ask);
        if (editor || (e.Use && !e.Ask)) {
            r.getPassword(QStringLiteral("Key"), e.Key, guid);
            r.get(QStringLiteral("Hash"), e.Hash);
        }
    }

    {
        const Reader r{ini, kAutoDelete};
        AutoDelete &a = autoDelete;
        r.get(QStringLiteral("Use"), a.Use);
        if (editor || a.Use) {
            r.get(QStringLiteral("Mode"), a.Mode);
            if (editor && a.Mode == AutoDeleteByAge)
                a.Param = QStringLiteral("72");
            r.get(QStringLiteral("Param"), a.Param);
            r.get(QStringLiteral("BeforeCopy"), a.BeforeCopy);
        }
    }

    {
        const Reader r{ini, kStaticSchdl};
        r.get(QStringLiteral("OnLaunch"), staticSchdl.OnLaunch);
        r.get(QStringLiteral("OnClose"), staticSchdl.OnClose);
    }

    {
        const Reader r{ini, kErrorOpt};
        ErrorOpt &e = errorOpt;
        r.get(QStringLiteral("Mode"), e.Mode);
        r.get(QStringLiteral("Default"), e.Default);
        r.get(QStringLiteral("RetryNumber"), e.RetryNumber);
        if (editor || e.Mode == ErrorAutoChoice)
            r.get(QStringLiteral("AutoDelay"), e.AutoDelay);
        r.get(QStringLiteral("DontCloseWinOnError"), e.DontCloseWinOnError);
        r.get(QStringLiteral("AutoRegenerate"), e.AutoRegenerate);
        r.get(QStringLiteral("ExecCmdOnError"), e.ExecCmdOnError);
        r.get(QStringLiteral("CmdLine"), e.CmdLine);
        // The editor keeps this flag in Copy; honour a value found here, else take the editor's.
        e.IgnoreSysShared = copy.IgnoreSysShared;
        r.get(QStringLiteral("IgnoreSysShared"), e.IgnoreSysShared);
    }

    {
        const Reader r{ini, kSmartRelink};
        r.get(QStringLiteral("Use"), smartRelink.Use);
        smartRelink.LastCopyName = QFileInfo(ini.path()).fileName();
        r.get(QStringLiteral("LastCopyName"), smartRelink.LastCopyName);
    }

    {
        const Reader r{ini, kLinkAfter};
        r.get(QStringLiteral("Use"), linkAfter.Use);
        r.get(QStringLiteral("Path"), linkAfter.Path);
        r.get(QStringLiteral("Parameters"), linkAfter.Parameters);
        r.get(QStringLiteral("ShowMode"), linkAfter.ShowMode);
    }

    {
        const Reader r{ini, kLinkBefore};
        LinkBefore &b = linkBefore;
        r.get(QStringLiteral("Use"), b.Use);
        r.get(QStringLiteral("Path"), b.Path);
        r.get(QStringLiteral("Parameters"), b.Parameters);
        r.get(QStringLiteral("ShowMode"), b.ShowMode);
        r.get(QStringLiteral("RunMode"), b.RunMode);
        if (editor || b.RunMode == RunWaitTime)
            r.get(QStringLiteral("TimerValue"), b.TimerValue);
        if (editor || b.RunMode == RunWaitEnd) {
            r.get(QStringLiteral("UseCodeOpt"), b.UseCodeOpt);
            r.get(QStringLiteral("CodeAction"), b.CodeAction);
            r.get(QStringLiteral("RetCode"), b.RetCode);
        }
    }

    {
        const Reader r{ini, kStartMessage};
        StartMessage &m = startMessage;
        r.get(QStringLiteral("ShowMessage"), m.ShowMessage);
        r.get(QStringLiteral("Message"), m.Message);
        r.get(QStringLiteral("AutoChoice"), m.AutoChoice);
        if (editor || m.AutoChoice)
            r.get(QStringLiteral("AutoTimer"), m.AutoTimer);
        r.get(QStringLiteral("AutoDefault"), m.AutoDefault);
    }

    {
        const Reader r{ini, kRegistryOpt};
        r.get(QStringLiteral("Use"), registryOpt.Use);
        r.getList(QStringLiteral("Keys"), registryOpt.Keys, QLatin1Char('|'));
        r.get(QStringLiteral("FileName"), registryOpt.FileName);
    }

    {
        const Reader r{ini, kRmvbOpt};
        RmvbOpt &v = rmvbOpt;
        r.get(QStringLiteral("DiskPresenceCheck"), v.DiskPresenceCheck);
        r.getDrive(QStringLiteral("DiskPresenceLetter"), v.DiskPresenceLetter);
        if (editor || !v.DiskPresenceLetter.isNull())
            r.get(QStringLiteral("DiskPresenceRequestInsert"), v.DiskPresenceRequestInsert);
        r.get(QStringLiteral("DiskNameCheck"), v.DiskNameCheck);
        r.getDrive(QStringLiteral("DiskNameLetter"), v.DiskNameLetter);
        if (editor || !v.DiskNameLetter.isNull()) {
            r.get(QStringLiteral("DiskNameName"), v.DiskNameName);
            r.get(QStringLiteral("DiskNameRequestInsert"), v.DiskNameRequestInsert);
        }
        r.get(QStringLiteral("DiskSerialCheck"), v.DiskSerialCheck);
        r.getDrive(QStringLiteral("DiskSerialLetter"), v.DiskSerialLetter);
        if (editor || !v.DiskSerialLetter.isNull()) {
            r.get(QStringLiteral("DiskSerialSerial"), v.DiskSerialSerial);
            r.get(QStringLiteral("DiskSerialRequestInsert"), v.DiskSerialRequestInsert);
        }
    }

    {
        const Reader r{ini, kReportOpt};
        ReportOpt &p = reportOpt;
        r.get(QStringLiteral("Use"), p.Use);
        r.get(QStringLiteral("FullLog"), p.FullLog);
        if (editor || p.Use) {
            r.get(QStringLiteral("LogDates"), p.LogDates);
            r.get(QStringLiteral("Percent"), p.Percent);
            r.get(QStringLiteral("RptAutoValidForm"), p.RptAutoValidForm);
            r.get(QStringLiteral("AskBeforeShowing"), p.AskBeforeShowing);
            r.get(QStringLiteral("ShowAtEnd"), p.ShowAtEnd);
            r.get(QStringLiteral("FileName"), p.FileName);
            r.get(QStringLiteral("Mode"), p.Mode);
        }
        r.get(QStringLiteral("SendMail"), p.SendMail);
        if (editor || p.SendMail) {
            r.get(QStringLiteral("MailSender"), p.MailSender);
            r.get(QStringLiteral("MailRcpt"), p.MailRcpt);
            r.get(QStringLiteral("MailSMTP"), p.MailSMTP);
            r.get(QStringLiteral("MailPort"), p.MailPort);
            r.get(QStringLiteral("MailSubject"), p.MailSubject);
            r.get(QStringLiteral("MailUseAuth"), p.MailUseAuth);
            r.get(QStringLiteral("MailUser"), p.MailUser);
            r.getPassword(QStringLiteral("MailPasswd"), p.MailPasswd, guid);
        }
    }

    cache.LastDestPath = ini.readString(kCache, QStringLiteral("LastDestPath"));

    copyList.clear();
    for (const QString &key : ini.keys(kCopyList))
        copyList.append(CopyListEntry{key, parseDateTime(key), ini.readString(kCopyList, key)});

    duvarel.CmdLine = ini.readString(kDuvarel, QStringLiteral("CmdLine"), duvarel.CmdLine);
    duvarel.DuvarelExclusive = ini.readBool(kDuvarel, QStringLiteral("DuvarelExclusive"), false);
}

// ------------------------------------------------------------------------------------------------
// Saving

bool JobFile::save(const QString &path, const JobSaveOptions &options, QString *error)
{
    IniFile ini(path);
    save(ini, options);
    return saveIni(ini, error);
}

void JobFile::save(IniFile &ini, const JobSaveOptions &options)
{
    if (infos.GUID.trimmed().isEmpty())
        infos.GUID = newGuid();
    const QString guid = infos.GUID;
    const bool sync = copy.Method == MethodSynchronisation;

    // The rules the dialogs follow, applied here so that every writer stores the same thing.
    if (sync) {
        copy.Mode = ModeDifferential;
        zipOpt.Use = false;
    }
    miscOpt.ChangeState = miscOpt.NewState != StateNone;
    if (autoDelete.Mode == AutoDeleteNone || !isDynamicDestination(copy.Destination))
        autoDelete.Use = false;
    if (autoDelete.Mode == AutoDeleteNone)
        autoDelete.Param.clear();
    if (!reportOpt.FileName.trimmed().isEmpty())
        reportOpt.FileName = reportFileName(reportOpt.FileName);
    encryptOpt.Method = 2;

    {
        const Writer w{ini, kInfos};
        w.put(QStringLiteral("GUID"), guid);
        w.put(QStringLiteral("Owner"), infos.Owner);
        w.put(QStringLiteral("Description"), infos.Description);
        if (options.writeCreationDate) {
            infos.CreationDate = options.now.isValid() ? options.now : QDateTime::currentDateTime();
            w.put(QStringLiteral("CreationDate"), formatDateTime(infos.CreationDate));
        }
    }

    {
        const Writer w{ini, kCopy};
        const Copy &c = copy;
        w.put(QStringLiteral("Method"), c.Method);
        w.put(QStringLiteral("Mode"), c.Mode);
        w.putList(QStringLiteral("Source"), c.Source, QLatin1Char('|'));
        w.put(QStringLiteral("Destination"), c.Destination);
        w.put(QStringLiteral("Recursive"), c.Recursive);
        w.put(QStringLiteral("DeleteDestDirectory"), c.DeleteDestDirectory);
        w.put(QStringLiteral("CheckAfter"), c.CheckAfter);
        w.put(QStringLiteral("DelAfter"), c.DelAfter);
        w.put(QStringLiteral("HiddenAndSystem"), c.HiddenAndSystem);
        w.put(QStringLiteral("OverwriteRO"), c.OverwriteRO);
        w.put(QStringLiteral("KeepAttr"), c.KeepAttr);
        w.put(QStringLiteral("DestMustExists"), c.DestMustExists);
        w.put(QStringLiteral("IgnoreSysShared"), c.IgnoreSysShared);
        w.put(QStringLiteral("UseAutoExcludeList"), c.UseAutoExcludeList);
        w.put(QStringLiteral("RecopyIfDestModified"), c.RecopyIfDestModified);
        w.put(QStringLiteral("IncludeExcludeMode"), c.IncludeExcludeMode);
        if (c.IncludeExcludeMode == FilterInclude || c.IncludeExcludeMode == FilterExclude)
            w.putList(QStringLiteral("IncludeExcludeParams"), c.IncludeExcludeParams, QLatin1Char(';'));
        w.put(QStringLiteral("FullInEx"), c.FullInEx);
        w.put(QStringLiteral("SizeUse1"), c.SizeUse1);
        if (c.SizeUse1) {
            w.put(QStringLiteral("SizeLw1"), c.SizeLw1);
            w.put(QStringLiteral("SizeEq1"), c.SizeEq1);
            w.put(QStringLiteral("SizeHg1"), c.SizeHg1);
            w.put(QStringLiteral("KeySize1"), c.KeySize1);
            w.put(QStringLiteral("SizeUse2"), c.SizeUse2);
            if (c.SizeUse2) {
                w.put(QStringLiteral("SizeLw2"), c.SizeLw2);
                w.put(QStringLiteral("SizeEq2"), c.SizeEq2);
                w.put(QStringLiteral("SizeHg2"), c.SizeHg2);
                w.put(QStringLiteral("KeySize2"), c.KeySize2);
            }
        } else {
            // A second limit without the first makes no sense.
            w.put(QStringLiteral("SizeUse2"), false);
        }
        w.put(QStringLiteral("ArchAttrReset"), c.ArchAttrReset);
        w.put(QStringLiteral("ArchAttrSelectiveMode"), c.ArchAttrSelectiveMode);
        w.put(QStringLiteral("DateUse"), c.DateUse);
        if (c.DateUse) {
            w.put(QStringLiteral("DateRelativeUse"), c.DateRelativeUse);
            w.put(QStringLiteral("AbsoluteDateUse"), c.AbsoluteDateUse);
            if (c.DateRelativeUse) {
                w.put(QStringLiteral("DateValue"), c.dateValueDays(0));
            } else {
                const QDate d = c.dateValueDate();
                w.put(QStringLiteral("DateValue"), d.isValid() ? formatDate(d) : c.DateValue);
            }
            w.put(QStringLiteral("DateL"), c.DateL);
            w.put(QStringLiteral("DateE"), c.DateE);
            w.put(QStringLiteral("DateH"), c.DateH);
        }
        w.put(QStringLiteral("NetworkSrcOpt"), c.NetworkSrcOpt);
        if (c.NetworkSrcOpt != NetworkNoCheck) {
            w.putDrive(QStringLiteral("NetworkSrcDrive"), c.NetworkSrcDrive);
            w.putPassword(QStringLiteral("NetworkSrcPwd"), c.NetworkSrcPwd, guid);
            w.put(QStringLiteral("NetworkSrcPath"), c.NetworkSrcPath);
            w.put(QStringLiteral("NetworkSrcUnmount"), c.NetworkSrcUnmount);
        }
        w.put(QStringLiteral("NetworkDstOpt"), c.NetworkDstOpt);
        if (c.NetworkDstOpt != NetworkNoCheck) {
            w.putDrive(QStringLiteral("NetworkDstDrive"), c.NetworkDstDrive);
            w.putPassword(QStringLiteral("NetworkDstPwd"), c.NetworkDstPwd, guid);
            w.put(QStringLiteral("NetworkDstPath"), c.NetworkDstPath);
            w.put(QStringLiteral("NetworkDstUnmount"), c.NetworkDstUnmount);
        }
    }

    {
        const Writer w{ini, kRstOpt};
        w.put(QStringLiteral("Use"), rstOpt.Use);
        w.put(QStringLiteral("CopySVLoader"), rstOpt.CopySVLoader);
    }

    {
        const Writer w{ini, kZipOpt};
        const ZipOpt &z = zipOpt;
        w.put(QStringLiteral("Use"), z.Use);
        if (copy.Method == MethodStandard || copy.Method == MethodMirror) {
            w.put(QStringLiteral("ZFileName"), z.ZFileName);
            w.put(QStringLiteral("ZProtect"), z.ZProtect);
            if (z.ZProtect)
                w.putPassword(QStringLiteral("ZPwd"), z.ZPwd, guid);
            w.put(QStringLiteral("ZRTCompress"), z.ZRTCompress);
            w.put(QStringLiteral("ZTempPath"), z.ZTempPath);
            w.put(QStringLiteral("ZInPlaceProceed"), z.ZInPlaceProceed);
            w.put(QStringLiteral("ZJustStore"), z.ZJustStore);
        }
    }

    {
        const Writer w{ini, kBurnOpt};
        w.put(QStringLiteral("Use"), burnOpt.Use);
        w.put(QStringLiteral("Mode"), burnOpt.Mode);
        w.put(QStringLiteral("CDName"), burnOpt.CDName);
        w.put(QStringLiteral("CleanBurnZoneBefore"), burnOpt.CleanBurnZoneBefore);
        w.put(QStringLiteral("CleanBurnZoneAfter"), burnOpt.CleanBurnZoneAfter);
    }

    {
        const Writer w{ini, kMiscOpt};
        w.put(QStringLiteral("ShowFilesAtEnd"), miscOpt.ShowFilesAtEnd);
        w.put(QStringLiteral("VsHide"), miscOpt.VsHide);
        w.put(QStringLiteral("Trace"), miscOpt.Trace);
        w.put(QStringLiteral("NoEndWin"), miscOpt.NoEndWin);
        w.put(QStringLiteral("NoAutoClose"), miscOpt.NoAutoClose);
        w.put(QStringLiteral("ChangeState"), miscOpt.ChangeState);
        if (miscOpt.NewState != StateNone)
            w.put(QStringLiteral("NewState"), miscOpt.NewState);
        else if (ini.valueExists(kMiscOpt, QStringLiteral("NewState")))
            // A left-over end action would still be armed by the engine, which reads it alone.
            w.put(QStringLiteral("NewState"), StateNone);
    }

    {
        const Writer w{ini, kFTPOptions};
        const FTPOptions &f = ftpOptions;
        w.put(QStringLiteral("Use"), f.Use);
        if (f.Use) {
            w.put(QStringLiteral("Mode"), f.Mode);
            w.put(QStringLiteral("Server"), f.Server);
            if (!f.Disk.trimmed().isEmpty())
                w.put(QStringLiteral("Disk"), f.Disk);
            w.put(QStringLiteral("Directory"), f.Directory);
            w.put(QStringLiteral("User"), f.User);
            w.putPassword(QStringLiteral("Password"), f.Password, guid);
            w.put(QStringLiteral("UseCreated"), f.UseCreated);
            w.put(QStringLiteral("WebDriveCopyName"), f.WebDriveCopyName);
        }
    }

    {
        const Writer w{ini, kEncryptOpt};
        EncryptOpt &e = encryptOpt;
        w.put(QStringLiteral("Use"), e.Use);
        w.put(QStringLiteral("Ask"), e.Ask);
        w.put(QStringLiteral("Method"), e.Method);
        if (!e.Ask) {
            e.Hash = passwordDigest(e.Key);
            w.putPassword(QStringLiteral("Key"), e.Key, guid);
            w.put(QStringLiteral("Hash"), e.Hash);
        }
    }

    {
        const Writer w{ini, kAutoDelete};
        w.put(QStringLiteral("Use"), autoDelete.Use);
        w.put(QStringLiteral("Mode"), autoDelete.Mode);
        w.put(QStringLiteral("Param"), autoDelete.Param);
        w.put(QStringLiteral("BeforeCopy"), autoDelete.BeforeCopy);
    }

    {
        const Writer w{ini, kStaticSchdl};
        w.put(QStringLiteral("OnLaunch"), staticSchdl.OnLaunch);
        w.put(QStringLiteral("OnClose"), staticSchdl.OnClose);
    }

    {
        const Writer w{ini, kErrorOpt};
        const ErrorOpt &e = errorOpt;
        w.put(QStringLiteral("Mode"), e.Mode);
        w.put(QStringLiteral("Default"), e.Default);
        w.put(QStringLiteral("RetryNumber"), e.RetryNumber);
        w.put(QStringLiteral("AutoDelay"), e.AutoDelay);
        w.put(QStringLiteral("DontCloseWinOnError"), e.DontCloseWinOnError);
        w.put(QStringLiteral("AutoRegenerate"), e.AutoRegenerate);
        w.put(QStringLiteral("ExecCmdOnError"), e.ExecCmdOnError);
        w.put(QStringLiteral("CmdLine"), e.CmdLine);
    }

    {
        const Writer w{ini, kSmartRelink};
        w.put(QStringLiteral("Use"), smartRelink.Use);
    }

    {
        const Writer w{ini, kLinkAfter};
        w.put(QStringLiteral("Use"), linkAfter.Use);
        if (linkAfter.Use) {
            w.put(QStringLiteral("Path"), linkAfter.Path);
            w.put(QStringLiteral("Parameters"), linkAfter.Parameters);
            w.put(QStringLiteral("ShowMode"), linkAfter.ShowMode);
        }
    }

    {
        const Writer w{ini, kLinkBefore};
        const LinkBefore &b = linkBefore;
        w.put(QStringLiteral("Use"), b.Use);
        if (b.Use) {
            w.put(QStringLiteral("Path"), b.Path);
            w.put(QStringLiteral("Parameters"), b.Parameters);
            w.put(QStringLiteral("ShowMode"), b.ShowMode);
            w.put(QStringLiteral("RunMode"), b.RunMode);
            if (b.RunMode == RunWaitTime)
                w.put(QStringLiteral("TimerValue"), b.TimerValue);
            w.put(QStringLiteral("UseCodeOpt"), b.UseCodeOpt);
            if (b.UseCodeOpt) {
                w.put(QStringLiteral("CodeAction"), b.CodeAction);
                w.put(QStringLiteral("RetCode"), b.RetCode);
            }
        }
    }

    {
        const Writer w{ini, kStartMessage};
        const StartMessage &m = startMessage;
        w.put(QStringLiteral("ShowMessage"), m.ShowMessage);
        if (m.ShowMessage) {
            w.put(QStringLiteral("Message"), m.Message);
            w.put(QStringLiteral("AutoChoice"), m.AutoChoice);
            w.put(QStringLiteral("AutoTimer"), m.AutoTimer);
            w.put(QStringLiteral("AutoDefault"), m.AutoDefault);
        }
    }

    {
        const Writer w{ini, kRegistryOpt};
        w.put(QStringLiteral("Use"), registryOpt.Use);
        w.putList(QStringLiteral("Keys"), registryOpt.Keys, QLatin1Char('|'));
        w.put(QStringLiteral("FileName"), registryOpt.FileName);
    }

    {
        const Writer w{ini, kRmvbOpt};
        const RmvbOpt &v = rmvbOpt;
        w.put(QStringLiteral("DiskPresenceCheck"), v.DiskPresenceCheck);
        if (v.DiskPresenceCheck) {
            w.putDrive(QStringLiteral("DiskPresenceLetter"), v.DiskPresenceLetter);
            w.put(QStringLiteral("DiskPresenceRequestInsert"), v.DiskPresenceRequestInsert);
        }
        w.put(QStringLiteral("DiskNameCheck"), v.DiskNameCheck);
        if (v.DiskNameCheck) {
            w.put(QStringLiteral("DiskNameLetter"),
                  v.DiskNameLetter.isNull() ? QString() : QString(v.DiskNameLetter));
            w.put(QStringLiteral("DiskNameName"), v.DiskNameName);
            w.put(QStringLiteral("DiskNameRequestInsert"), v.DiskNameRequestInsert);
        }
        w.put(QStringLiteral("DiskSerialCheck"), v.DiskSerialCheck);
        if (v.DiskSerialCheck) {
            w.putDrive(QStringLiteral("DiskSerialLetter"), v.DiskSerialLetter);
            w.put(QStringLiteral("DiskSerialSerial"), v.DiskSerialSerial);
            w.put(QStringLiteral("DiskSerialRequestInsert"), v.DiskSerialRequestInsert);
        }
    }

    {
        const Writer w{ini, kReportOpt};
        const ReportOpt &p = reportOpt;
        w.put(QStringLiteral("Use"), p.Use);
        if (p.Use) {
            w.put(QStringLiteral("LogDates"), p.LogDates);
            w.put(QStringLiteral("Percent"), p.Percent);
            w.put(QStringLiteral("FullLog"), p.FullLog);
            w.put(QStringLiteral("RptAutoValidForm"), p.RptAutoValidForm);
            w.put(QStringLiteral("AskBeforeShowing"), p.AskBeforeShowing);
            w.put(QStringLiteral("ShowAtEnd"), p.ShowAtEnd);
            if (!p.FileName.isEmpty()) {
                w.put(QStringLiteral("FileName"), p.FileName);
                w.put(QStringLiteral("Mode"), p.Mode);
            } else if (ini.valueExists(kReportOpt, QStringLiteral("FileName"))) {
                // The engine saves a report file whenever it finds a name: a name left by an
                // earlier save would keep saving reports the user switched off.
                w.put(QStringLiteral("FileName"), QString());
            }
            w.put(QStringLiteral("SendMail"), p.SendMail);
            if (p.SendMail) {
                w.put(QStringLiteral("MailSender"), p.MailSender);
                w.put(QStringLiteral("MailRcpt"), p.MailRcpt);
                w.put(QStringLiteral("MailSMTP"), p.MailSMTP);
                w.put(QStringLiteral("MailPort"), p.MailPort);
                w.put(QStringLiteral("MailSubject"), p.MailSubject);
                w.put(QStringLiteral("MailUseAuth"), p.MailUseAuth);
                if (p.MailUseAuth) {
                    w.put(QStringLiteral("MailUser"), p.MailUser);
                    w.putPassword(QStringLiteral("MailPasswd"), p.MailPasswd, guid);
                }
            }
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Targeted writers

bool JobFile::writeGuid(const QString &path, const QString &guid, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    ini.writeString(kInfos, QStringLiteral("GUID"), guid);
    return saveIni(ini, error);
}

QString JobFile::ensureGuid(const QString &path, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return QString();
    QString guid = ini.readString(kInfos, QStringLiteral("GUID")).trimmed();
    if (!guid.isEmpty())
        return guid;
    guid = newGuid();
    ini.writeString(kInfos, QStringLiteral("GUID"), guid);
    return saveIni(ini, error) ? guid : QString();
}

bool JobFile::writeLastRun(const QString &path, const QDateTime &when, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    ini.writeString(kInfos, QStringLiteral("LastRun"), formatDateTime(when));
    return saveIni(ini, error);
}

bool JobFile::writeLastDestPath(const QString &path, const QString &folder, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    ini.writeString(kCache, QStringLiteral("LastDestPath"), folder);
    return saveIni(ini, error);
}

bool JobFile::writeLastCopyName(const QString &path, const QString &fileName, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    ini.writeString(kSmartRelink, QStringLiteral("LastCopyName"), fileName);
    return saveIni(ini, error);
}

bool JobFile::writeDateValue(const QString &path, const QDate &date, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    ini.writeString(kCopy, QStringLiteral("DateValue"), formatDate(date));
    return saveIni(ini, error);
}

QList<CopyListEntry> JobFile::readCopyList(const QString &path)
{
    const IniFile ini(path);
    QList<CopyListEntry> entries;
    for (const QString &key : ini.keys(kCopyList))
        entries.append(CopyListEntry{key, parseDateTime(key), ini.readString(kCopyList, key)});
    return entries;
}

bool JobFile::addCopyListEntry(const QString &path, const QDateTime &when, const QString &folder, bool *added,
                               QString *error)
{
    if (added)
        *added = false;
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    const QStringList keys = ini.keys(kCopyList);
    for (const QString &key : keys) {
        if (ini.readString(kCopyList, key).compare(folder, Qt::CaseInsensitive) == 0)
            return true;
    }
    // Two runs within one second must not overwrite each other's entry.
    QDateTime stamp = when.isValid() ? when : QDateTime::currentDateTime();
    QString key = formatDateTime(stamp);
    for (int i = 0; i < 3600 && ini.valueExists(kCopyList, key); ++i) {
        stamp = stamp.addSecs(1);
        key = formatDateTime(stamp);
    }
    ini.writeString(kCopyList, key, folder);
    if (!saveIni(ini, error))
        return false;
    if (added)
        *added = true;
    return true;
}

bool JobFile::removeCopyListEntry(const QString &path, const QString &key, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    if (!ini.valueExists(kCopyList, key))
        return true;
    ini.deleteKey(kCopyList, key);
    return saveIni(ini, error);
}

QList<CopyListEntry> JobFile::pruneCopyList(const QString &path,
                                            const std::function<bool(const QString &)> &folderExists,
                                            QString *error)
{
    IniFile ini(path);
    QList<CopyListEntry> kept;
    if (!openExisting(ini, error))
        return kept;
    const std::function<bool(const QString &)> exists =
        folderExists ? folderExists : [](const QString &f) { return QFileInfo(f).isDir(); };
    for (const QString &key : ini.keys(kCopyList)) {
        const QString folder = ini.readString(kCopyList, key);
        if (exists(folder))
            kept.append(CopyListEntry{key, parseDateTime(key), folder});
        else
            ini.deleteKey(kCopyList, key);
    }
    if (ini.isModified())
        saveIni(ini, error);
    return kept;
}

// ------------------------------------------------------------------------------------------------
// Shared readers

JobSummary JobFile::readSummary(const QString &path)
{
    return readSummary(IniFile(path));
}

JobSummary JobFile::readSummary(const IniFile &ini)
{
    return JobSummary{ini.readString(kCopy, QStringLiteral("Source")),
                      ini.readString(kCopy, QStringLiteral("Destination")),
                      ini.readString(kInfos, QStringLiteral("Owner")),
                      ini.readString(kInfos, QStringLiteral("Description"))};
}

QString JobFile::readGuid(const QString &path)
{
    const IniFile ini(path);
    if (!ini.exists())
        return QString();
    return ini.readString(kInfos, QStringLiteral("GUID")).trimmed();
}

bool JobFile::isSyncJob(const QString &path)
{
    const IniFile ini(path);
    return ini.readInteger(kCopy, QStringLiteral("Method"), MethodStandard) == MethodSynchronisation;
}

int JobFile::readStaticSchedule(const QString &path)
{
    const IniFile ini(path);
    if (!ini.exists())
        return 0;
    int flags = 0;
    if (ini.readBool(kStaticSchdl, QStringLiteral("OnLaunch"), false))
        flags |= 1;
    if (ini.readBool(kStaticSchdl, QStringLiteral("OnClose"), false))
        flags |= 2;
    return flags;
}

bool JobFile::writeStaticSchedule(const QString &path, int which, bool value, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    ini.writeBool(kStaticSchdl, which == 0 ? QStringLiteral("OnLaunch") : QStringLiteral("OnClose"), value);
    return saveIni(ini, error);
}

bool resetJobUserData(const QString &path, QString *error)
{
    IniFile ini(path);
    if (!openExisting(ini, error))
        return false;
    const QString guid = ini.readString(kInfos, QStringLiteral("GUID")).trimmed();
    ini.eraseSection(kSmartRelink);
    ini.eraseSection(kInfos);
    ini.eraseSection(kCache);
    // A job without identity would get a new one at its next run and lose its passwords' key.
    ini.writeString(kInfos, QStringLiteral("GUID"), guid.isEmpty() ? JobFile::newGuid() : guid);
    return saveIni(ini, error);
}

} // namespace sv::shared
