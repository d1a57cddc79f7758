/*
 * Builds the grammar of one tuning-file line from Spirit Classic rules whose actions call the
 * loader. A line is tried as a leaf, then as a '%' expanded mark, then as a '(' selection, then as
 * a comment. The first form that matches runs its closing action: CommitLeaf, ExpandNamed or
 * SelectNamed. Element actions fire as each element matches, before the whole form is known to
 * match.
 */
#include "TuningLineGrammar.h"

#include "Platform/LogFile.h"

#include <boost/bind/bind.hpp>

using namespace boost::placeholders;

namespace
{
namespace sc = boost::spirit::classic;

// Only blanks may follow the last element of a leaf line. Anything else is
// reported at the column where the elements ended, and the line is taken
// all the same with what was read.
struct CLineEndCheck : sc::parser<CLineEndCheck>
{
    typedef CLineEndCheck self_t;

    template <typename ScannerT>
    typename sc::parser_result<self_t, ScannerT>::type parse(const ScannerT& scan) const
    {
        typename ScannerT::iterator_t rest = scan.first;
        // Steps over raw characters directly, so only the Blanks set is skipped here.
        while (rest != scan.last && TuningGrammar::Blanks().test(*rest))
            ++rest;
        if (rest != scan.last)
        {
            const sc::file_position& position = scan.first.get_position();
            LogPrintf(&g_MainLog, "%s : %s [Line: %u; Column: %u]\n", position.file.c_str(),
                      "Error: Expected command or object tag", static_cast<unsigned>(position.line),
                      static_cast<unsigned>(position.column));
        }
        // Always an empty match, so trailing text is logged but never fails the leaf.
        return scan.empty_match();
    }
};
}

CTuningLineGrammar::CTuningLineGrammar(TuningControl::CStructLoader& loader)
{
    using TuningGrammar::number_p;
    using TuningGrammar::TextAction;
    typedef TuningControl::CStructLoader L;
    L* p = &loader;

    auto namePart = TuningGrammar::NamePart()[TextAction(boost::bind(&L::AddNamePart, p, _1))];
    auto vectorMark = sc::str_p("[]")[boost::bind(&L::SetVector, p)];
    auto addValue = boost::bind(&L::AddValue, p, _1);
    // The word "inf" in place of the values adds the single value 0.
    auto values = (number_p[addValue] | sc::str_p("inf")[boost::bind(&L::AddValue, p, 0.0f)]) >>
                  *(sc::ch_p(';') >> number_p[addValue]);
    // Either bound may be left empty; "<, 5>" sets only the maximum.
    auto range = sc::ch_p('<') >> !number_p[boost::bind(&L::SetMinimum, p, _1)] >> ',' >>
                 !number_p[boost::bind(&L::SetMaximum, p, _1)] >> '>';
    // A word names the type through SetType, and an integer sets the precision exponent, as in
    // "(int)" or "(-3)".
    auto typeOrPrecision = sc::ch_p('(') >>
                           (TuningGrammar::Identifier()[TextAction(boost::bind(&L::SetType, p, _1))] |
                            sc::int_p[boost::bind(&L::SetPrecision, p, _1)]) >>
                           ')';
    // The name is stored first, then AddEntry pairs it with the number, as in "{Low = 1}".
    auto entry = sc::ch_p('{') >> TuningGrammar::Identifier()[TextAction(boost::bind(&L::SetEntryName, p, _1))] >>
                 '=' >> number_p[boost::bind(&L::AddEntry, p, _1)] >> '}';

    m_Name = namePart >> *(sc::ch_p('.') >> namePart);
    // Order is fixed: optional '#', name, optional "[]", values, then optional step, range, type
    // or precision, and entries.
    m_Leaf = !sc::ch_p('#')[boost::bind(&L::SetUnused, p)] >> m_Name >> !vectorMark >> values >>
             !number_p[boost::bind(&L::SetStep, p, _1)] >> !range >> !typeOrPrecision >> *entry >> CLineEndCheck();
    // BeginExpanded clears the name parts and the vector flag before the name is read, so only
    // this line's name counts.
    m_Expanded = sc::ch_p('%')[boost::bind(&L::BeginExpanded, p)] >> m_Name >> !vectorMark;
    m_Selection = sc::ch_p('(') >> m_Name >> ')';
    // A line starting with a backslash, '/' or ';' is a comment, whatever follows.
    m_Comment = (sc::ch_p('\\') | '/' | ';') >> *sc::anychar_p;
    m_Line = m_Leaf[boost::bind(&L::CommitLeaf, p)] | m_Expanded[boost::bind(&L::ExpandNamed, p)] |
             m_Selection[boost::bind(&L::SelectNamed, p)] | m_Comment;
}
