#pragma once
// A regular expression over whole object names, for patterns that scripts
// give: the ECMAScript forms of literals, ".", classes ("[a-z]", "[^_]",
// "\d", "\w", "\s" and their negations), groups ("(...)", "(?:...)"),
// alternation, the quantifiers "*", "+", "?", "{n}", "{n,}", "{n,m}" (a
// trailing "?" is accepted), and "^" and "$". Back-references and
// look-arounds are refused. Matching steps all alternatives at once over
// the name (no backtracking, no recursion), so no pattern can overflow the
// stack or take more than (name length x program size) steps; nesting and
// program size are bounded when compiling.

#include <bitset>
#include <string>
#include <vector>

class CNamePattern
{
public:
    // False with the reason when the pattern is not valid or too large.
    bool Compile(const std::string& pattern, std::string& error);
    // Whether the whole text matches; false before a successful Compile.
    bool Matches(const std::string& text) const;
    // Matching a text takes at most its length plus one times this many
    // steps.
    size_t GetProgramSize() const { return m_Program.size(); }

private:
    enum EOpcode
    {
        OP_CLASS,
        OP_SPLIT,
        OP_JUMP,
        OP_BEGIN,
        OP_END,
        OP_MATCH,
    };
    // Jump targets are relative to the instruction, so a piece of program
    // can be copied for a counted repetition.
    struct Instruction
    {
        EOpcode op;
        int x = 0;
        int y = 0;
        int cls = 0;
    };
    using Program = std::vector<Instruction>;
    using CharSet = std::bitset<256>;

    class Parser;

    Program m_Program;
    std::vector<CharSet> m_Classes;
};
