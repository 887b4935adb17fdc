#pragma once

#include <QLatin1String>

// What the program asks of the maker's data server and report site, and what it looks for in
// the answers: shared by the program and limu-dataserver, as the table format is. Request paths
// are relative to a server base (a folder address ending in "/"). Changing a value here means
// changing every data server the program talks to.
namespace limu::protocol {

// The folder of every data-server file.
inline constexpr QLatin1String Folder("plsplm/", 7);

// Start-up. The probe is asked as base + "plsplm" + "/" + "g_splm20.asp" + "?" + a fresh
// number; the server answers when its reply holds ProbeMarker.
inline constexpr QLatin1String ProbeFolder("plsplm", 6);
inline constexpr QLatin1String ProbeFile("g_splm20.asp", 12);
inline constexpr QLatin1String ProbePath("plsplm/g_splm20.asp", 19);
inline constexpr QLatin1String ProbeMarker("splm", 4);
// The version file, asked as base + VersionPath + "?" + a fresh number: a decimal number.
inline constexpr QLatin1String VersionPath("plsplm/s_ver.txt", 16);

// The rule response: a body counts as one only when, trimmed of blanks, it holds RuleMarker.
inline constexpr QLatin1String RulePath("plsplm/get_lm2.asp", 18);
inline constexpr QLatin1String RuleMarker("get_lm2", 7);

// The three forms of the rule request. Forms that identify the installation send RulePath +
// "?j=" + InstallationId + the primary or fallback ending; the report's form sends only its
// fixed query, with the key na empty on the primary server.
struct RuleRequestForm {
    bool sendsInstallationId;
    QLatin1String primaryQuery;
    QLatin1String fallbackQuery;
};
inline constexpr QLatin1String InstallationIdKey("?j=", 3);
inline constexpr RuleRequestForm SingleQueryRules{true, QLatin1String("&t=388931", 9),
                                                  QLatin1String("&t=12423221", 11)};
inline constexpr RuleRequestForm BatchRules{true, QLatin1String("&t=822434221", 12),
                                            QLatin1String("&t=124333221", 12)};
inline constexpr RuleRequestForm ReportRules{false, QLatin1String("?na=&t=1243221", 14),
                                             QLatin1String("?t=1243221", 10)};

// The category tables: Folder + the file name (table_format.h) + one of these queries. Each
// server expects its own "t" value, and the fallbacks of the prefix and the leaf tables differ.
inline constexpr QLatin1String TablePrimaryQuery("?t=12413277", 11);
inline constexpr QLatin1String PrefixTableFallbackQuery("?t=12143221", 11);
inline constexpr QLatin1String LeafTableFallbackQuery("?t=12431221", 11);

// The report endpoint, relative to the report base: ReportPath + "?id=" + item id + "&lmid=" +
// category id + "&ws=s&f=" + kind. A report counts as taken when the answer holds
// ReportTakenMarker.
inline constexpr QLatin1String ReportPath("errlm.asp", 9);
inline constexpr QLatin1String ReportSource("s", 1);
inline constexpr QLatin1String NoCategoryKind("1", 1); // "没有类目", also the automatic report
inline constexpr QLatin1String WrongCategoryKind("2", 1); // "类目有误"
// An array, viewed where it is used: a constexpr QStringView of it would test the array's
// address for null, which GCC does not take as a constant under -fsanitize=undefined.
inline constexpr char16_t ReportTakenMarker[] = u"提交成功";

} // namespace limu::protocol
