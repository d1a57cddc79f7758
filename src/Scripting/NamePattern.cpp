/*
 * Compiles a script-given name pattern into a small instruction program and runs it over a name by
 * stepping every live thread in parallel. Parser reads the pattern by recursive descent through
 * alternation, sequence, atom and quantifier. It emits instructions with relative jump targets and
 * appends each character set to the class table that CLASS instructions index. Compile keeps the
 * program, ending in MATCH, only on success. Matches walks the text once, advancing threads whose
 * CLASS set holds the current byte, and accepts if a thread sits on MATCH at the end.
 */
#include "NamePattern.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace
{
// These limits are enforced while parsing: group nesting depth, instructions per program piece,
// and the largest number accepted in braces.
constexpr int kMaxDepth = 32;
constexpr size_t kMaxProgram = 4096;
constexpr int kMaxCount = 1000;
}

class CNamePattern::Parser
{
public:
    // Holds references to the pattern and the class table, so it must not outlive either; Compile
    // uses it for a single parse.
    Parser(const std::string& pattern, std::vector<CharSet>& classes) : m_Text(pattern), m_Classes(classes) {}

    bool Parse(Program& program, std::string& error)
    {
        // Alternation stops at an unconsumed ')' or at the end, so anything left over means a ')'
        // had no opening partner.
        const bool bOk = Alternation(program, 0) && (m_Pos == m_Text.size() || Fail("unmatched ')'"));
        if (!bOk)
            error = m_Error;
        return bOk;
    }

private:
    // Only the first reason is kept, because a failure propagates up through callers that may call
    // Fail again.
    bool Fail(const char* reason)
    {
        if (m_Error.empty())
            m_Error = reason;
        return false;
    }

    bool AtEnd() const { return m_Pos >= m_Text.size(); }
    char Peek() const { return m_Text[m_Pos]; }

    // Checked after every growth step, so an oversized pattern fails as soon as any piece passes
    // kMaxProgram, not after it is fully built.
    bool CheckSize(const Program& program) { return program.size() <= kMaxProgram || Fail("pattern too large"); }

    bool Alternation(Program& out, int depth)
    {
        if (depth > kMaxDepth)
            return Fail("groups nested too deep");
        Program first;
        if (!Sequence(first, depth))
            return false;
        while (!AtEnd() && Peek() == '|')
        {
            ++m_Pos;
            Program second;
            if (!Sequence(second, depth))
                return false;
            // split to first, else to second; first jumps past second.
            Program joined;
            // For "a|b" this gives SPLIT(1,3), CLASS a, JUMP 2, CLASS b. The split's second target
            // skips the first branch and its jump, and the jump lands just past the second branch.
            joined.push_back({OP_SPLIT, 1, static_cast<int>(first.size()) + 2});
            joined.insert(joined.end(), first.begin(), first.end());
            joined.push_back({OP_JUMP, static_cast<int>(second.size()) + 1});
            joined.insert(joined.end(), second.begin(), second.end());
            first.swap(joined);
            if (!CheckSize(first))
                return false;
        }
        out.insert(out.end(), first.begin(), first.end());
        return CheckSize(out);
    }

    bool Sequence(Program& out, int depth)
    {
        // Stops at '|' and ')' for the caller to handle. An empty sequence emits nothing, so an
        // empty pattern or branch matches the empty string.
        while (!AtEnd() && Peek() != '|' && Peek() != ')')
        {
            Program atom;
            if (!Atom(atom, depth) || !Quantified(atom) || !CheckSize(atom))
                return false;
            out.insert(out.end(), atom.begin(), atom.end());
            if (!CheckSize(out))
                return false;
        }
        return true;
    }

    bool ReadCount(int& value)
    {
        if (AtEnd() || !isdigit(static_cast<unsigned char>(Peek())))
            return Fail("bad repetition count");
        value = 0;
        while (!AtEnd() && isdigit(static_cast<unsigned char>(Peek())))
        {
            // The limit is checked after each digit, so the value stays small and cannot overflow;
            // "{1001}" fails on its last digit.
            value = value * 10 + (Peek() - '0');
            if (value > kMaxCount)
                return Fail("repetition count too large");
            ++m_Pos;
        }
        return true;
    }

    bool Quantified(Program& atom)
    {
        if (AtEnd())
            return true;
        int minimum = 0, maximum = 0;
        const char c = Peek();
        if (c == '*')
            minimum = 0, maximum = -1;
        else if (c == '+')
            minimum = 1, maximum = -1;
        else if (c == '?')
            minimum = 0, maximum = 1;
        else if (c == '{')
        {
            ++m_Pos;
            if (!ReadCount(minimum))
                return false;
            // "{n}" means exactly n. A comma makes the maximum unbounded (-1) unless a second
            // count follows.
            maximum = minimum;
            if (!AtEnd() && Peek() == ',')
            {
                ++m_Pos;
                maximum = -1;
                if (!AtEnd() && Peek() != '}' && !ReadCount(maximum))
                    return false;
            }
            if (AtEnd() || Peek() != '}')
                return Fail("bad repetition");
            if (maximum != -1 && maximum < minimum)
                return Fail("bad repetition range");
        }
        else
            return true;
        ++m_Pos;
        // A lazy '?' suffix is skipped; only whole-text acceptance is asked, so laziness changes
        // nothing.
        if (!AtEnd() && Peek() == '?')
            ++m_Pos;
        // Stacked quantifiers such as "a**" or "a+{2}" are refused.
        if (!AtEnd() && (Peek() == '*' || Peek() == '+' || Peek() == '?' || Peek() == '{'))
            return Fail("nothing to repeat");
        return Repeat(atom, minimum, maximum);
    }

    bool Repeat(Program& atom, int minimum, int maximum)
    {
        // The body is copied because atom is replaced below. The copies reuse the same class
        // indices, so repetition grows the program but not the class table.
        const Program body = atom;
        const int n = static_cast<int>(body.size());
        Program out;
        for (int i = 0; i < minimum; ++i)
        {
            out.insert(out.end(), body.begin(), body.end());
            if (!CheckSize(out))
                return false;
        }
        // For "x*" with a one-instruction body this gives SPLIT(1,3), CLASS x, JUMP -2, with the
        // jump returning to the split. An empty body leaves SPLIT and JUMP in a cycle, which the
        // per-position seen marks in Matches cut off.
        if (maximum == -1)
        {
            // loop: split into the body or past it; the body jumps back.
            out.push_back({OP_SPLIT, 1, n + 2});
            out.insert(out.end(), body.begin(), body.end());
            out.push_back({OP_JUMP, -(n + 1)});
        }
        // Each optional copy gets its own split that can skip just that copy: "x{1,3}" becomes
        // CLASS x, then two pairs of SPLIT(1,2) and CLASS x.
        for (int i = minimum; maximum != -1 && i < maximum; ++i)
        {
            out.push_back({OP_SPLIT, 1, n + 1});
            out.insert(out.end(), body.begin(), body.end());
            if (!CheckSize(out))
                return false;
        }
        atom.swap(out);
        return CheckSize(atom);
    }

    int AddClass(const CharSet& set)
    {
        m_Classes.push_back(set);
        return static_cast<int>(m_Classes.size()) - 1;
    }

    // Builds the set for \d, \w or \s over all 256 byte values. Any letter other than d or w falls
    // to the whitespace case, which covers space and tab through carriage return. An upper-case
    // letter gives the complement.
    static CharSet ClassOf(char letter)
    {
        CharSet set;
        for (int c = 0; c < 256; ++c)
        {
            const bool bDigit = c >= '0' && c <= '9';
            const bool bWord = bDigit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            const bool bSpace = c == ' ' || (c >= '\t' && c <= '\r');
            switch (tolower(static_cast<unsigned char>(letter)))
            {
            case 'd':
                set[c] = bDigit;
                break;
            case 'w':
                set[c] = bWord;
                break;
            default:
                set[c] = bSpace;
                break;
            }
        }
        return isupper(static_cast<unsigned char>(letter)) ? ~set : set;
    }

    // After a backslash: a class escape, a control escape or the character
    // itself (for non-alphanumerics only).
    bool Escape(CharSet& set, bool& bSingle, unsigned char& single)
    {
        if (AtEnd())
            return Fail("trailing backslash");
        const char c = m_Text[m_Pos++];
        bSingle = false;
        // The c != 0 test is needed because strchr also finds the terminating null, which would
        // otherwise treat a NUL byte as a class letter.
        if (c != 0 && strchr("dDwWsS", c))
        {
            set = ClassOf(c);
            return true;
        }
        bSingle = true;
        const char* controls = "tnrfv";
        const char* values = "\t\n\r\f\v";
        if (const char* p = c != 0 ? strchr(controls, c) : nullptr)
        {
            single = static_cast<unsigned char>(values[p - controls]);
            return true;
        }
        // Unknown letter or digit escapes are refused; any other escaped character stands for
        // itself.
        if (isalnum(static_cast<unsigned char>(c)))
            return Fail("unsupported escape");
        single = static_cast<unsigned char>(c);
        return true;
    }

    bool Bracket(CharSet& set)
    {
        bool bNegate = false;
        if (!AtEnd() && Peek() == '^')
            bNegate = true, ++m_Pos;
        while (!AtEnd() && Peek() != ']')
        {
            CharSet part;
            bool bSingle = true;
            unsigned char low = static_cast<unsigned char>(Peek());
            ++m_Pos;
            if (low == '\\' && !Escape(part, bSingle, low))
                return false;
            if (!bSingle)
            {
                set |= part;
                continue;
            }
            unsigned char high = low;
            // A '-' makes a range only when a character other than the closing bracket follows it,
            // so in "[a-]" the dash is literal.
            if (m_Pos + 1 < m_Text.size() && Peek() == '-' && m_Text[m_Pos + 1] != ']')
            {
                ++m_Pos;
                high = static_cast<unsigned char>(Peek());
                ++m_Pos;
                // An escaped range end must be a single character, so "[a-\d]" fails.
                if (high == '\\' && (!Escape(part, bSingle, high) || !bSingle))
                    return Fail("bad class range");
                if (high < low)
                    return Fail("bad class range");
            }
            // A bracket with no members, "[]", sets nothing and so matches no character; "[^]"
            // matches any byte.
            for (int c = low; c <= high; ++c)
                set[c] = true;
        }
        if (AtEnd())
            return Fail("unmatched '['");
        ++m_Pos;
        if (bNegate)
            set = ~set;
        return true;
    }

    bool Atom(Program& out, int depth)
    {
        // Sequence calls this only when a character remains that is neither '|' nor ')', so Peek
        // is in range.
        const char c = Peek();
        ++m_Pos;
        CharSet set;
        switch (c)
        {
        case '(':
            // After "(?" only the non-capturing "(?:" form is accepted; every other form is
            // refused.
            if (!AtEnd() && Peek() == '?')
            {
                if (m_Pos + 1 >= m_Text.size() || m_Text[m_Pos + 1] != ':')
                    return Fail("look-arounds are not supported");
                m_Pos += 2;
            }
            if (!Alternation(out, depth + 1))
                return false;
            if (AtEnd() || Peek() != ')')
                return Fail("unmatched '('");
            ++m_Pos;
            return true;
        case '^':
            out.push_back({OP_BEGIN});
            return true;
        case '$':
            out.push_back({OP_END});
            return true;
        case '*':
        case '+':
        case '?':
        case '{':
            return Fail("nothing to repeat");
        case '.':
            set.set();
            set['\n'] = set['\r'] = false;
            break;
        case '[':
            if (!Bracket(set))
                return false;
            break;
        case '\\':
        {
            bool bSingle = false;
            unsigned char single = 0;
            if (!Escape(set, bSingle, single))
                return false;
            if (bSingle)
                set[single] = true;
            break;
        }
        default:
            set[static_cast<unsigned char>(c)] = true;
            break;
        }
        // Every character-consuming atom ends as one CLASS instruction with a fresh class table
        // entry, even when an equal set already exists.
        Instruction instruction{OP_CLASS};
        instruction.cls = AddClass(set);
        out.push_back(instruction);
        return true;
    }

    const std::string& m_Text;
    std::vector<CharSet>& m_Classes;
    size_t m_Pos = 0;
    std::string m_Error;
};

bool CNamePattern::Compile(const std::string& pattern, std::string& error)
{
    // Both are cleared first, so a failed compile leaves the object in the state where Matches
    // returns false.
    m_Program.clear();
    m_Classes.clear();
    Program program;
    Parser parser(pattern, m_Classes);
    if (!parser.Parse(program, error))
    {
        m_Classes.clear();
        return false;
    }
    // MATCH is the one accepting instruction; Matches looks for it among the threads left after
    // the last character.
    program.push_back({OP_MATCH});
    m_Program.swap(program);
    return true;
}

bool CNamePattern::Matches(const std::string& text) const
{
    if (m_Program.empty())
        return false;
    const size_t count = m_Program.size();
    // The threads of one step, each instruction at most once.
    std::vector<int> current, next, pending;
    // seen[pc] holds the text position at which pc was last added. It needs no reset between steps
    // and stops any instruction from being added twice at one position, including in empty-loop
    // cycles.
    std::vector<size_t> seen(count, SIZE_MAX);
    auto addThreads = [&](std::vector<int>& list, int start, size_t position) {
        pending.assign(1, start);
        while (!pending.empty())
        {
            const int pc = pending.back();
            pending.pop_back();
            if (seen[pc] == position)
                continue;
            seen[pc] = position;
            const Instruction& in = m_Program[pc];
            switch (in.op)
            {
            case OP_JUMP:
                pending.push_back(pc + in.x);
                break;
            case OP_SPLIT:
                pending.push_back(pc + in.y);
                pending.push_back(pc + in.x);
                break;
            case OP_BEGIN:
                if (position == 0)
                    pending.push_back(pc + 1);
                break;
            case OP_END:
                if (position == text.size())
                    pending.push_back(pc + 1);
                break;
            // CLASS and MATCH become threads; control instructions are resolved here and never
            // stored.
            default:
                list.push_back(pc);
                break;
            }
        }
    };
    addThreads(current, 0, 0);
    // The loop ends early once no thread is left, since nothing can match after that.
    for (size_t i = 0; i < text.size() && !current.empty(); ++i)
    {
        next.clear();
        const unsigned char c = static_cast<unsigned char>(text[i]);
        for (int pc : current)
        {
            const Instruction& in = m_Program[pc];
            if (in.op == OP_CLASS && m_Classes[in.cls][c])
                addThreads(next, pc + 1, i + 1);
        }
        current.swap(next);
    }
    for (int pc : current)
    {
        if (m_Program[pc].op == OP_MATCH)
            return true;
    }
    return false;
}
