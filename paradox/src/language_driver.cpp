#include "paradox/language_driver.h"

#include "paradox/code_page.h"
#include "paradox/paradox_format.h"

namespace host::paradox {

namespace {

constexpr int kDosCodePage = 437;  // what DOS-era tables that name none mostly used

// Every driver the public lists of language drivers name. The lists agree
// on names, bytes and code pages, not on how each orders its text: 'ascii'
// and the SQL links' own drivers keep byte order; the rest are read as the
// dictionary order of their language, which the order real tables hold
// bears out where they show it.
const LanguageDriver kDrivers[] = {
    {"ACCGEN", "Access General", 161, 1252, {"root"}},
    {"ACCGREEK", "Access Greece", 53, 1253, {"el"}},
    {"ACCJAPAN", "Access Japanese", 49, 932, {"ja"}},
    {"ACCNRDAN", "Access Nord/Danish", 58, 1252, {"da"}},
    {"ACCSWFIN", "Access Swed/Finnish", 78, 1252, {"sv"}},
    {"DBWINUS0", "'ascii' ANSI", 76, 1252, {nullptr}},
    {"DBWINES0", "'Spanish' ANSI", 60, 1252, {"es"}},
    {"DBWINWE0", "'WEurope' ANSI", 64, 1252, {"root"}},
    {"BLWINAR0", "Borland ANSI Arabic", 63, 1256, {"ar"}},
    {"BLLT1DA0", "Borland DAN Latin-1", 20, 1252, {"da"}},
    {"BLLT1DE0", "Borland DEU Latin-1", 24, 1252, {"de"}},
    {"BLLT1UK0", "Borland ENG Latin-1", 47, 1252, {"en"}},
    {"BLLT1US0", "Borland ENU Latin-1", 55, 1252, {"en"}},
    {"BLLT1ES0", "Borland ESP Latin-1", 39, 1252, {"es"}},
    {"BLLT1FI0", "Borland FIN Latin-1", 30, 1252, {"fi"}},
    {"BLLT1FR0", "Borland FRA Latin-1", 39, 1252, {"fr"}},
    {"BLLT1CA0", "Borland FRC Latin-1", 19, 1252, {"fr_CA"}},
    {"BLLT1IS0", "Borland ISL Latin-1", 43, 1252, {"is"}},
    {"BLLT1IT0", "Borland ITA Latin-1", 44, 1252, {"it"}},
    {"BLLT1NL0", "Borland NLD Latin-1", 41, 1252, {"nl"}},
    {"BLLT1NO0", "Borland NOR Latin-1", 44, 1252, {"nb"}},
    {"BLLT1PT0", "Borland PTG Latin-1", 51, 1252, {"pt"}},
    {"BLLT1SV0", "Borland SVE Latin-1", 56, 1252, {"sv"}},
    {"BLROM800", "SQL Link ROMAN8", 20, kHpRoman8, {nullptr}},
    {"db2andeu", "DB2 SQL ANSI DEU", 5, 1252, {"de"}},
    {"BGDB868", "dBASE BUL 868", 181, 868, {"bg"}},
    {"DB936CN0", "dBASE CHS cp936", 233, 936, {"zh"}},
    {"DB950TW0", "dBASE CHT cp950", 255, 950, {"zh_Hant"}},
    {"DB852CZ0", "dBASE CSY cp852", 242, 852, {"cs"}},
    {"DB867CZ0", "dBASE CSY cp867", 248, 867, {"cs"}},
    {"DB865DA0", "dBASE DAN cp865", 222, 865, {"da"}},
    {"DB437DE0", "dBASE DEU cp437", 221, 437, {"de"}},
    {"DB850DE0", "dBASE DEU cp850", 220, 850, {"de"}},
    {"db437gr0", "dBASE ELL GR437", 109, 737, {"el"}},
    {"DB437UK0", "dBASE ENG cp437", 244, 437, {"en"}},
    {"DB850UK0", "dBASE ENG cp850", 243, 850, {"en"}},
    {"DB437US0", "dBASE ENU cp437", 252, 437, {"en"}},
    {"DB850US0", "dBASE ENU cp850", 251, 850, {"en"}},
    {"DB437ES1", "dBASE ESP cp437", 237, 437, {"es"}},
    {"DB850ES0", "dBASE ESP cp850", 235, 850, {"es"}},
    {"DB437FI0", "dBASE FIN cp437", 227, 437, {"fi"}},
    {"DB437FR0", "dBASE FRA cp437", 236, 437, {"fr"}},
    {"DB850FR0", "dBASE FRA cp850", 235, 850, {"fr"}},
    {"DB850CF0", "dBASE FRC cp850", 220, 850, {"fr_CA"}},
    {"DB863CF1", "dBASE FRC cp863", 225, 863, {"fr_CA"}},
    {"db852hdc", "dBASE HUN cp852", 148, 852, {"hu"}},
    {"DB437IT0", "dBASE ITA cp437", 241, 437, {"it"}},
    {"DB850IT1", "dBASE ITA cp850", 241, 850, {"it"}},
    {"DB932JP0", "dBASE JPN cp932", 238, 932, {"ja"}},
    {"DB932JP1", "dBASE JPN Dic932", 239, 932, {"ja"}},
    {"DB949KO0", "dBASE KOR cp949", 246, 949, {"ko"}},
    {"DB437NL0", "dBASE NLD cp437", 238, 437, {"nl"}},
    {"DB850NL0", "dBASE NLD cp850", 237, 850, {"nl"}},
    {"DB865NO0", "dBASE NOR cp865", 246, 865, {"nb"}},
    {"db852po0", "dBASE PLK cp852", 116, 852, {"pl"}},
    {"DB850PT0", "dBASE PTB cp850", 247, 850, {"pt"}},
    {"DB860PT0", "dBASE PTG cp860", 248, 860, {"pt"}},
    {"db866ru0", "dBASE RUS cp866", 129, 866, {"ru"}},
    {"db852sl0", "dBASE SLO cp852", 116, 852, {"sl"}},
    {"DB437SV0", "dBASE SVE cp437", 253, 437, {"sv"}},
    {"DB850SV1", "dBASE SVE cp850", 253, 850, {"sv"}},
    {"db874th0", "dBASE THA cp874", 117, 874, {"th"}},
    {"db437th0", "dBASE THA cp437", 112, 437, {"th"}},
    {"DB857TR0", "dBASE TRK cp857", 0, 857, {"tr"}},
    {"dbHebrew", "Hebrew dBASE", 35, 862, {"he"}},
    {"FOXCZWIN", "FoxPro Czech 1250", 120, 1250, {"cs"}},
    {"FOXCZ895", "FoxPro Czech DOS895", 48, 895, {"cs"}},
    {"FOXDEWIN", "FoxPro German 1252", 100, 1252, {"de"}},
    {"FOXDE437", "FoxPro German 437", 20, 437, {"de"}},
    {"FOXNOWIN", "FoxPro Nordic 1252", 120, 1252, {"nb"}},
    {"FOXNO437", "FoxPro Nordic 437", 40, 437, {"nb"}},
    {"FOXNO850", "FoxPro Nordic 850", 39, 850, {"nb"}},
    {"MSSGRWIN", "MSSQL ANSI Greek", 122, 1253, {"el"}},
    {"ORAWE850", "Oracle SQL WE850", 27, 850, {nullptr}},
    {"SYDC437", "Sybase SQL Dic437", 209, 437, {"root"}},
    {"SYDC850", "Sybase SQL Dic850", 208, 850, {"root"}},
    {"ascii", "Paradox 'ascii'", 0, 437, {nullptr}},
    {"intl", "Paradox 'intl'", 183, 437, {"root"}},
    {"intl850", "Paradox 'intl' 850", 84, 850, {"root"}},
    {"nordan", "Paradox 'nordan'", 130, 865, {"da"}},
    {"nordan40", "Paradox 'nordan40'", 230, 865, {"da"}},
    {"swedfin", "Paradox 'swedfin'", 240, 437, {"sv"}},
    {"iceland", "Paradox ISL 861", 208, 861, {"is"}},
    {"SPANISH", "Paradox ESP 437", 22, 437, {"es"}},
    {"cyrr", "Paradox Cyrr 866", 192, 866, {"ru"}},
    {"BULGARIA", "Paradox BUL 868", 71, 868, {"bg"}},
    {"czech", "Paradox Czech 852", 13, 852, {"cs"}},
    {"cskamen", "Paradox Czech 867", 226, 867, {"cs"}},
    {"czechw", "pdx Czech 852 'CH'", 132, 852, {"cs"}},
    {"cskamenw", "pdx Czech 867 'CH'", 89, 867, {"cs"}},
    {"il2czw", "pdx ISO L_2 Czech", 91, 28592, {"cs"}},
    {"hun852dc", "Paradox Hun 852 DC", 177, 852, {"hu"}},
    {"polish", "Paradox Polish 852", 143, 852, {"pl"}},
    {"slovene", "Paradox Slovene 852", 252, 852, {"sl"}},
    {"grcp437", "Paradox Greek GR437", 74, 737, {"el"}},
    {"hebrew", "Paradox 'hebrew'", 125, 862, {"he"}},
    {"turk", "Paradox 'turk'", 198, 857, {"tr"}},
    {"thai", "Paradox Thai 874", 166, 874, {"th"}},
    {"japan", "Paradox 'japan'", 10, 932, {"ja"}},
    {"china", "Paradox China 936", 3, 936, {"zh"}},
    {"korea", "Paradox Korea 949", 18, 949, {"ko"}},
    {"taiwan", "Paradox Taiwan 950", 132, 950, {"zh_Hant"}},
    {"ANHEBREW", "Paradox ANSI HEBREW", 76, 1255, {"he"}},
    {"ANSIINTL", "Pdox ANSI Intl", 98, 1252, {"root"}},
    {"ANSII850", "Pdox ANSI Intl850", 17, 1252, {"root"}},
    {"ANSINOR4", "Pdox ANSI Nordan4", 78, 1252, {"da"}},
    {"ANSISWFN", "Pdox ANSI Swedfin", 105, 1252, {"sv"}},
    {"ANSISPAN", "Pdox ANSI Spanish", 93, 1252, {"es"}},
    {"ancyrr", "Pdox ANSI Cyrillic", 143, 1251, {"ru"}},
    {"BGPD1251", "Pdox ANSI Bulgaria", 230, 1251, {"bg"}},
    {"anczech", "Pdox ANSI Czech", 220, 1250, {"cs"}},
    {"anczechw", "pdx ANSI Czech 'CH'", 83, 1250, {"cs"}},
    {"anil2czw", "pdx ANSI ISO L_2 CZ", 42, 1250, {"cs"}},
    {"angreek1", "Pdox ANSI Greek", 14, 1253, {"el"}},
    {"anhundc", "Pdox ANSI Hun. DC", 225, 1250, {"hu"}},
    {"anpolish", "Pdox ANSI Polish", 94, 1250, {"pl"}},
    {"ansislov", "Pdox ANSI Slovene", 111, 1250, {"sl"}},
    {"anthai", "Pdox ANSI Thai", 117, 874, {"th"}},
    {"ANTURK", "Pdox ANSI Turkish", 213, 1254, {"tr"}},
};

}  // namespace

const LanguageDriver* languageDriverNamed(const QByteArray& name) {
  if (name.isEmpty()) return nullptr;
  for (const LanguageDriver& driver : kDrivers) {
    if (name.compare(driver.name, Qt::CaseInsensitive) == 0) return &driver;
  }
  return nullptr;
}

const LanguageDriver* languageDriverOfSortByte(quint8 sortByte) {
  const LanguageDriver* found = nullptr;
  for (const LanguageDriver& driver : kDrivers) {
    if (driver.sortByte != sortByte) continue;
    if (found && found->codePage != driver.codePage) return nullptr;
    if (!found) found = &driver;
  }
  return found;
}

const LanguageDriver* languageDriverOf(const QByteArray& name, quint8 sortByte) {
  if (!name.isEmpty()) return languageDriverNamed(name);
  return languageDriverOfSortByte(sortByte);
}

QString describeLanguageDriver(const QByteArray& name, quint8 sortByte) {
  const LanguageDriver* driver = languageDriverOf(name, sortByte);
  const QString byte = QStringLiteral("0x%1").arg(sortByte, 2, 16, QLatin1Char('0'));
  if (!driver) {
    if (name.isEmpty()) return QStringLiteral("code %1, not named").arg(byte);
    return QStringLiteral("%1 (code %2), not in the lists of language drivers")
        .arg(QString::fromLatin1(name), byte);
  }
  const QString page = driver->codePage == kHpRoman8 ? QStringLiteral("HP Roman-8")
                                                     : QStringLiteral("CP%1").arg(driver->codePage);
  const QString order =
      driver->order.byBytes()
          ? QStringLiteral("byte order")
          : QStringLiteral("dictionary order (%1)").arg(QString::fromLatin1(driver->order.locale));
  const QString known = name.isEmpty() ? QStringLiteral("known by its code %1").arg(byte)
                                       : QStringLiteral("code %1").arg(byte);
  return QStringLiteral("%1 (%2, %3): %4, %5")
      .arg(QString::fromLatin1(driver->description), QString::fromLatin1(driver->name), known, page,
           order);
}

int defaultCodePage(const Header& header) {
  if (header.codePage != 0) return header.codePage;
  if (const LanguageDriver* driver = languageDriverOf(header.sortOrderName, header.sortOrder))
    return driver->codePage;
  // Drivers of other lists name HP Roman-8 in their own words.
  if (header.sortOrderName.toLower().contains("roman")) return kHpRoman8;
  return kDosCodePage;
}

}  // namespace host::paradox
