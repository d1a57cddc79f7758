#pragma once
// Pieces shared by the tuning-text grammars: the blanks skipped before every
// element, numbers, name parts and identifiers, and the parse of one text
// over a position iterator (tab stops every 4 columns) that reports where
// it stopped.

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_position_iterator.hpp>

#include <cmath>
#include <string>

namespace TuningGrammar
{
namespace sc = boost::spirit::classic;

typedef sc::position_iterator<std::string::const_iterator> TIterator;
typedef sc::chset<char> TCharSet;
typedef sc::scanner<TIterator, sc::scanner_policies<sc::skip_parser_iteration_policy<TCharSet>>> TScanner;
typedef sc::rule<TScanner> TRule;

// Space, TAB, LF, VT, FF and CR; bytes from 0x80 up are never blanks,
// letters or digits.
const TCharSet& Blanks();
const TCharSet& NameChars();
const TCharSet& IdentifierStart();

// A decimal real number narrowed to float. One that float cannot hold (it
// would become an infinity or not a number) is no number, so the tree
// only ever holds finite values from a text.
struct CNumberParser : sc::parser<CNumberParser>
{
    typedef CNumberParser self_t;

    template <typename ScannerT>
    struct result
    {
        typedef typename sc::match_result<ScannerT, float>::type type;
    };

    template <typename ScannerT>
    typename sc::parser_result<self_t, ScannerT>::type parse(const ScannerT& scan) const
    {
        typename ScannerT::iterator_t start = scan.first;
        sc::match<double> hit = sc::real_p.parse(scan);
        if (hit)
        {
            float value = static_cast<float>(hit.value());
            if (std::isfinite(value))
                return scan.create_match(hit.length(), value, start, scan.first);
        }
        scan.first = start;
        return scan.no_match();
    }
};

const CNumberParser number_p = CNumberParser();

// Passes the matched text of an element to f as a string.
template <class F>
struct CTextAction
{
    F f;
    void operator()(const TIterator& first, const TIterator& last) const { f(std::string(first, last)); }
};

template <class F>
CTextAction<F> TextAction(F f)
{
    return CTextAction<F>{f};
}

inline auto NamePart()
{
    return sc::lexeme_d[+NameChars()];
}

inline auto Identifier()
{
    return sc::lexeme_d[IdentifierStart() >> *NameChars()];
}

TIterator Begin(const std::string& text, const char* fileName);

// Skips blanks, then matches the parser once from the text's start.
template <class ParserT>
sc::parse_info<TIterator> Parse(const std::string& text, const char* fileName, const ParserT& parser)
{
    return sc::parse(Begin(text, fileName), TIterator(), parser, Blanks());
}
}
