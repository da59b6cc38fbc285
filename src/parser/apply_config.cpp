/*
 * Turns loaded settings into the ParserRuntime that the packet path reads. BuildRuntime starts
 * from the compiled parts of the previous runtime, tries to replace the framing and the filters
 * one after the other, and then copies the plain settings, bringing some into range on the way.
 * Failures and doubtful settings are appended to the caller's error list and do not stop the
 * build. SettingFaults only reads the configuration, so it can be called without building
 * anything.
 */
#include "parser/apply_config.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "config/cfg_options.h"
#include "parser/byte_codes.h"
#include "platform/locale.h"

namespace vorlane::parser {

namespace {

// Fills the first "%s" only. A caption without one is returned unchanged, so the value does not
// appear in the message.
std::string FillOne(std::string_view caption, std::string_view value) {
  std::string out(caption);
  std::size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// The test comes before the cast because a negative number cast directly would become a huge one:
// -5 would turn into 4294967291 instead of 0.
uint32_t NonNegative(double value) {
  int32_t v = config::WholeNumber(value);
  return v < 0 ? 0u : static_cast<uint32_t>(v);
}

// Builds a new unit and returns it only when complete, so an exception from any step leaves the
// caller's current unit untouched. The three translation tables are compiled with or without the
// parser role; signs, characters to delete and items need the role.
std::shared_ptr<FramingUnit> BuildFraming(const config::DataSourceSettings& cfg, bool parserRoleActive) {
  auto framing = std::make_shared<FramingUnit>();
  framing->tables[0].Compile(cfg.MapTransl0_Strings.Lines);
  framing->tables[1].Compile(cfg.MapTransl1_Strings.Lines);
  framing->tables[2].Compile(cfg.MapTransl2_Strings.Lines);
  if (!parserRoleActive) return framing;
  if (cfg.rbSplitSignCharacters_Checked) {
    auto sign = [](const std::string& text, bool pattern, std::string& bytes) -> std::unique_ptr<SignMatcher> {
      // A pattern keeps its text as written, while a plain sign is decoded from its "#XX" codes
      // first. Either form is also stored through the reference in the unit. Empty bytes give a
      // null matcher, which means that there is no such sign.
      bytes = pattern ? text : DecodeByteCodes(text);
      if (bytes.empty()) return nullptr;
      if (pattern) return std::make_unique<PatternSign>(bytes);
      return std::make_unique<PlainSign>(bytes);
    };
    framing->start = sign(cfg.BegSign_Text, cfg.chkBegSignRE_Checked, framing->startSignBytes);
    framing->end = sign(cfg.EndSign_Text, cfg.chkEndSignRE_Checked, framing->endSignBytes);
  }
  // The loop variable is unsigned so that bytes from 128 up index the set as 128..255 and not as
  // negative numbers. "#0D#0A" marks 13 and 10; an empty text leaves hasDeleteChars as it was.
  for (unsigned char c : DecodeByteCodes(cfg.CharToDelete_Text)) {
    framing->deleteChars.set(c);
    framing->hasDeleteChars = true;
  }
  CompileItems(cfg.Param_Hint, framing->items);
  return framing;
}

// A sign or rule whose pattern does not compile would match nothing and
// leave no trace: it is named once, when the configuration is applied.
void ReportUncompiled(const FramingUnit& framing, const FilterUnit& filters, std::string_view caption,
                      std::vector<std::string>& errors) {
  // Builds one line from the place, the pattern and the reason, with the place in front: "Start
  // string: " and then the filled caption.
  auto line = [&](std::string what, std::string_view pattern, const Regex& re) {
    what += ": ";
    what += FillCaption(caption, {pattern, RegexCompileDetail(re)});
    errors.push_back(std::move(what));
  };
  auto sign = [&](const char* what, const SignMatcher* s) {
    // The cast gives null for an absent sign and for a plain one, so only pattern signs are
    // examined.
    const auto* pattern = dynamic_cast<const PatternSign*>(s);
    if (pattern && !pattern->Compiled().IsCompiled()) line(what, pattern->Text(), pattern->Compiled());
  };
  sign("Start string", framing.start.get());
  sign("End string", framing.end.get());
  for (const FilterRule* rule : filters.rules)
    if (rule->MatchType == kMatchRegExpr && !rule->CompiledExpression.IsCompiled())
      line("Filter rule " + std::to_string(rule->Line), rule->Expression, rule->CompiledExpression);
}

// Whether the pattern gives an empty match on texts likely to hold what it
// looks for: none, every byte once, its own text and its letters and digits
// (so "(?=T)" and "a*" are caught).  A match found is a real one, so a sign
// is never accused wrongly; one that needs other text goes unnoticed.
bool MatchesEmptyText(const std::string& pattern) {
  // The pattern is compiled separately here, so the check needs no built runtime and works on the
  // configuration alone.
  Regex re(pattern, kRegexParsing);
  if (!re.IsCompiled()) return false;  // reported as not compiling
  std::string bytes, words;
  for (int c = 0; c < 256; ++c) bytes.push_back(static_cast<char>(c));
  for (char c : pattern)
    if (std::isalnum(static_cast<unsigned char>(c))) words.push_back(c);
  RegexMatch match;
  for (const std::string& subject : {std::string(), bytes, pattern, words}) {
    // Every match is walked, not just the first, because an empty one may follow longer ones.
    // "(?=T)" finds nothing in the empty subject, but in the subject with all bytes it matches
    // with zero length just before the T.
    MatchWalker walk(re, subject, match);
    while (walk.Next() == MatchStatus::Matched)
      if (match.Start() == match.End()) return true;
  }
  return false;
}

// Shows the value after conversion to a whole number, which is the value the limits are compared
// with.
std::string Number(double value) { return std::to_string(config::WholeNumber(value)); }

}  // namespace

// Signs are checked only when the configuration splits by signs; the length limits are checked in
// either mode. Several faults can be returned together, and an empty result means that none was
// found.
std::vector<SettingFault> SettingFaults(const config::DataSourceSettings& cfg) {
  std::vector<SettingFault> out;
  if (cfg.rbSplitSignCharacters_Checked) {
    auto sign = [&](const char* what, const std::string& text, bool pattern, const char* path) {
      if (!pattern || text.empty()) return;
      if (!MatchesEmptyText(text)) return;
      out.push_back({path, std::string(what) + " \"" + text +
                               "\" can match empty text, which never counts as a sign: packets are cut only "
                               "where it matches at least one character"});
    };
    sign("Start string", cfg.BegSign_Text, cfg.chkBegSignRE_Checked, "BegSign.Text");
    sign("End string", cfg.EndSign_Text, cfg.chkEndSignRE_Checked, "EndSign.Text");
  }
  // These are the same conversions BuildRuntime applies, so the comparison uses the numbers that
  // will be in force.
  const int32_t min = config::WholeNumber(cfg.spMinLen_Value), max = config::WholeNumber(cfg.spMaxLen_Value);
  if (min < 0) out.push_back({"spMinLen.Value", "Minimum length " + Number(cfg.spMinLen_Value) + " is below 0: no minimum, as with 0"});
  if (max < 0) out.push_back({"spMaxLen.Value", "Maximum length " + Number(cfg.spMaxLen_Value) + " is below 0: no maximum, as with 0"});
  // Both limits must be above 0, since 0 or less switches a limit off. 10 and 5 is a fault, 10 and
  // 0 is not, and equal limits still let packets of exactly that length through.
  if (min > 0 && max > 0 && min > max)
    out.push_back({"spMinLen.Value", "Minimum length " + Number(cfg.spMinLen_Value) + " is greater than Maximum length " +
                                         Number(cfg.spMaxLen_Value) + ": every packet is dropped"});
  return out;
}

std::shared_ptr<ParserRuntime> BuildRuntime(const config::DataSourceSettings& cfg, bool parserRoleActive,
                                            const std::shared_ptr<const ParserRuntime>& previous,
                                            const MessageCaptions& captions,
                                            std::vector<std::string>& errors) {
  auto rt = std::make_shared<ParserRuntime>();
  // The old units are shared, not copied. They are the fallback for whichever compilation below
  // throws.
  if (previous) {
    rt->framing = previous->framing;
    rt->filters = previous->filters;
  }
  // The assignment happens only after BuildFraming has returned, so a failure halfway cannot leave
  // a mixture of old and new tables, signs and items.
  try {
    rt->framing = BuildFraming(cfg, parserRoleActive);
  } catch (const std::exception& e) {
    errors.push_back(FillOne(captions.logPreProc, e.what()));
  }
  try {
    // The rules are compiled into a local unit and published last, for the same all-or-nothing
    // effect. The separate try block lets new filters take effect even when the framing failed.
    auto filters = std::make_shared<FilterUnit>();
    CompileFilters(cfg.Filters_Hint, filters->rules);
    rt->filters = filters;
  } catch (const std::exception& e) {
    errors.push_back(FillOne(captions.logPreProc, e.what()));
  }

  // This examines the units now in force, so a pattern in a part kept from the previous runtime is
  // named as well.
  ReportUncompiled(*rt->framing, *rt->filters, captions.msgRegExprError, errors);
  // Faults that would otherwise show only as rows that never come.
  if (parserRoleActive)
    for (SettingFault& f : SettingFaults(cfg)) errors.push_back(std::move(f.text));

  PacketSettings& s = rt->settings;
  s.splitByTime = cfg.rbSplitTime_Checked;
  s.splitTimeoutMs = NonNegative(cfg.spSplitTimeout_Value);
  s.signTimeoutMs = NonNegative(cfg.spSignTimeout_Value);
  s.lengthCheck = config::WholeNumber(cfg.LenSign_Value);
  s.minLength = config::WholeNumber(cfg.spMinLen_Value);
  s.maxLength = config::WholeNumber(cfg.spMaxLen_Value);
  s.restartAtStart = cfg.chkRestartAtSign_Checked;
  s.checksum = cfg.comboChecksum_Text;
  s.checksumPlace = cfg.comboChecksumPlace_Text;
  // Clamping comes before the cast to an unsigned size: -1 becomes 0 instead of an enormous count,
  // and large values stop at kMaxTrailerBytes.
  s.trailerBytes =
      static_cast<std::size_t>(std::clamp<int32_t>(config::WholeNumber(cfg.spTrailerLen_Value), 0, kMaxTrailerBytes));
  s.parseFull = cfg.chkParseFull_Checked;
  s.minIntervalMs = config::WholeNumber(cfg.spMinInt_Value);
  s.msgRegExprError = captions.msgRegExprError;
  s.logPar = captions.logPar;
  s.msgCovertError = captions.msgCovertError;
  ConversionSettings& c = s.conversion;
  // Points into the framing unit, so it must be set after the framing has been settled above. It
  // stays valid only while something, such as this runtime, keeps that unit alive.
  c.stringTable = &rt->framing->tables[1];
  c.leftTrim = cfg.LeftTrim_Checked;
  c.rightTrim = cfg.RightTrim_Checked;
  c.dateFormat = cfg.FmtDate_Text;
  c.timeFormat = cfg.FmtTime_Text;
  c.dateTimeFormat = cfg.FmtDateTime_Text;
  int32_t lcid = config::WholeNumber(cfg.spLocaleID_Value);
  // Zero and negative identifiers select 1033.
  c.localeId = lcid > 0 ? static_cast<uint32_t>(lcid) : 1033u;
  c.useNowTime = cfg.chkUseNowTime_Checked;
  c.useNowDate = cfg.chkUseNowDate_Checked;
  c.decimalSeparator = platform::UserDecimalSeparator();
  // Reads the data for the identifier just chosen, so this must follow the fallback above. The
  // templates are prepared last, when the formats and the locale are in place.
  c.locale = std::make_shared<const platform::LocaleData>(platform::ReadLocaleData(c.localeId));
  PrepareDateTemplates(c);
  return rt;
}

}  // namespace vorlane::parser
