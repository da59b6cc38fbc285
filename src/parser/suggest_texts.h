// The words the suggestion explains itself in: every topic and every
// sentence pattern its decisions use, in English, with "%s" for each
// argument in turn (numbers, names, signs, templates: what no translation
// changes).  One list, so a user interface can offer every one of them to
// its translation and put a decision in its own language.
//
//   SuggestPhrase p{std::string(suggest_text::kStartSignShare), {"100", "#02"}};
//   for (std::string_view text : SuggestTexts()) ...   // each pattern once
#pragma once

#include <string_view>
#include <vector>

namespace vorlane::parser {

// Holds the suggestion's wording as an X-macro: the list does nothing until it is expanded with a
// macro taking a name and a string literal, so constants and any other table built from it share
// one set of entries and one order. Arguments fill "%s" by position: kTypeSwitchWords given on,
// off, on reads "only on and off occur: on is true", so changing the number or order of
// placeholders means changing the callers too. A bare percent sign also occurs, as in "%s % of the
// packets", so these are not printf formats. Notes between entries must be block comments, because
// a line comment would run on through the backslashes.
#define VORLANE_SUGGEST_TEXTS(X)                                                                                     \
  /* topics */                                                                                                       \
  X(kTopicSplit, "Split")                                                                                            \
  X(kTopicEndSign, "End sign")                                                                                       \
  X(kTopicStartSign, "Start sign")                                                                                   \
  X(kTopicCharsToDelete, "Chars to delete")                                                                          \
  X(kTopicLength, "Length")                                                                                          \
  X(kTopicChecksum, "Checksum")                                                                                      \
  X(kTopicFilter, "Filter")                                                                                          \
  X(kTopicLayout, "Layout")                                                                                          \
  X(kTopicHeader, "Header")                                                                                          \
  X(kTopicPacketKind, "Packet kind")                                                                                 \
  X(kTopicTrims, "Trims")                                                                                            \
  X(kTopicTrailer, "Trailer")                                                                                        \
  /* nothing proposed */                                                                                             \
  X(kWhyEmpty, "the sample is empty")                                                                                \
  X(kWhyNoTerminator, "no recurring terminator and no pauses that separate packets")                                 \
  X(kWhyNoContent, "the framing found no packet with content")                                                       \
  X(kWhyNoRow, "the proposal gives no row on the sample")                                                            \
  /* framing */                                                                                                      \
  X(kSplitByPauses,                                                                                                  \
    "no terminator ends every burst; pauses of %s ms or more separate them, so timeout mode with a split timeout of %s ms") \
  X(kSplitReplay, "a capture tried with these settings must be replayed with its pauses (--replay)")                 \
  X(kBlockLines, "a reading is a block of %s lines")                                                                 \
  X(kBlockEndsBlank, "a blank line ends it")                                                                         \
  X(kBlockEndsLine, "the line %s ends it")                                                                           \
  X(kEndEtxFrames, "every frame ends with ETX")                                                                      \
  X(kEndCrLf, "every line ends with CR LF")                                                                          \
  X(kEndLfSomeCrLf, "lines end with LF, some with CR LF: LF ends a packet and a CR before it is deleted")            \
  X(kEndLf, "every line ends with LF")                                                                               \
  X(kEndCr, "every line ends with CR")                                                                               \
  X(kEndOneCrLf, "the one line ends with CR LF")                                                                     \
  X(kEndOneLf, "the one line ends with LF")                                                                          \
  X(kEndOneCr, "the one line ends with CR")                                                                          \
  X(kEndEtxRecurs, "ETX recurs")                                                                                     \
  X(kEndControlByte, "a control byte recurs after every packet")                                                     \
  X(kEndLastByte, "the byte that ends the sample recurs")                                                            \
  X(kDeleteCrBeforeLf, "CR left before the LF end sign")                                                             \
  X(kDeleteNul, "NUL padding")                                                                                       \
  X(kDeleteBlanks, "blanks: a sign stands apart from its digits")                                                    \
  X(kDeletePoints, "\".\" groups thousands before a decimal comma (no other field holds one)")                       \
  X(kStartSignShare, "%s % of the packets begin with %s")                                                            \
  X(kStartSignNear, "%s % of the packets have near their beginning %s")                                             \
  X(kStartSignNoise, "noise before it is skipped")                                                                   \
  X(kTrailerBytes, "%s bytes after the end sign belong to the packet")                                               \
  X(kChecksumTrailer, "%s in the trailer verifies on %s of %s frames; the others are dropped")                       \
  X(kLengthEvery, "every packet has %s characters with its signs")                                                   \
  X(kChecksumNmea, "the NMEA checksum verifies on %s of %s packets; the others are dropped")                         \
  X(kChecksumLrc, "the last hex pair is the LRC of the others on %s of %s packets; the others are dropped")          \
  X(kFilterNoChecksum, "%s packets lack the checksum *HH the others end with; they are ignored")                     \
  X(kFilterEmpty, "empty packets are ignored")                                                                       \
  X(kFilterOtherShape, "%s packets beginning with %s have another shape (a heartbeat or status line); they are ignored") \
  X(kHeaderNames, "the first packet names the fields; it is filtered out")                                           \
  X(kPacketKinds, "%s packet kinds mix; only the most frequent, %s, is parsed (one item set per kind is not proposed)") \
  X(kTrimsPadded, "text columns are padded with blanks; both trims on")                                              \
  /* layouts */                                                                                                      \
  X(kLayoutFit, "%s fields, %s % of the packets fit")                                                                \
  X(kViaDelimiter, "fields separated by \"%s\"")                                                                     \
  X(kViaTabs, "fields separated by tabs")                                                                            \
  X(kViaBlanks, "fields separated by runs of blanks")                                                                \
  X(kViaFixed, "fixed-width columns (blank in every packet between them)")                                           \
  X(kViaPairs, "key%svalue pairs separated by \"%s\"")                                                               \
  X(kViaPairsTabs, "key%svalue pairs separated by tabs")                                                             \
  X(kViaObject, "an object of key%svalue pairs separated by \"%s\"")                                                 \
  X(kViaObjectTabs, "an object of key%svalue pairs separated by tabs")                                               \
  X(kViaWhole, "the whole packet as one value")                                                                      \
  X(kViaRuns, "runs of letters, numbers and marks, the blanks deleted (a sign stands apart from its digits)")        \
  X(kViaLines, "a block of lines, one value per labelled line")                                                      \
  /* types */                                                                                                        \
  X(kTypeNoValue, "no value in the sample")                                                                          \
  X(kTypeNoValueBeforeChecksum, "no value before the checksum")                                                      \
  X(kTypeOnlyOne, "only %s occurs")                                                                                  \
  X(kTypeOnlyTwo, "only %s and %s occur")                                                                            \
  X(kTypeSwitchWords, "only %s and %s occur: %s is true")                                                            \
  X(kTypeWhole, "every value is a whole number")                                                                     \
  X(kTypeWhole64, "whole numbers beyond 32 bits")                                                                    \
  X(kTypeTemplate, "every value reads with the template %s")                                                         \
  X(kTypeZonePassed, "the zone offset is read past, not applied")                                                    \
  X(kTypeMonthGuess, "day and month are 12 or below everywhere: month first is a guess")                             \
  X(kTypeDecimalComma, "decimal numbers with a comma")                                                               \
  X(kTypeDecimal, "decimal numbers")                                                                                 \
  X(kTypeUnit, "numbers with the unit %s stuck to them")                                                             \
  X(kTypeText, "text")                                                                                               \
  X(kTypeSecondTemplate, "a second template for its type; kept as text")                                             \
  X(kTypeNotConverted, "the pipeline could not convert every value")                                                 \
  X(kTypeEmptiesNull, "some values are empty and give Null")                                                         \
  X(kTypeChecksumFollows, "a checksum *HH follows")

namespace suggest_text {
// Turns one entry into a typed constant, so that X(kTypeText, "text") becomes a string_view named
// kTypeText holding "text". The inline keyword gives every source file that includes this header
// the same object, with no separate definition to keep in step. The view points at a string
// literal, which lives as long as the program, so a copy of the view can be kept without copying
// the characters. The text argument has to stay a constant expression, or constexpr will not
// compile.
#define VORLANE_SUGGEST_TEXT_CONSTANT(name, text) inline constexpr std::string_view name = text;
// Expands the whole list inside suggest_text, which keeps these names apart from similar ones in
// the parser namespace: the type inference writes suggest_text::kTypeDecimal for a sentence and
// plain kTypeFloat for a value type. Two entries with the same name would stop the build here as a
// redefinition, but two with the same text would compile unnoticed. Only the helper macro is
// undefined afterwards; the list macro stays defined, so a file that includes this header can
// expand it again with a macro of its own.
VORLANE_SUGGEST_TEXTS(VORLANE_SUGGEST_TEXT_CONSTANT)
#undef VORLANE_SUGGEST_TEXT_CONSTANT
}  // namespace suggest_text

// Every topic and pattern above, each once, in that order.
const std::vector<std::string_view>& SuggestTexts();

}  // namespace vorlane::parser
