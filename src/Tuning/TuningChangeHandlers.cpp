/*
 * Keeps callbacks that run when named tuning values change: handlers of one value, or bindings
 * that pass two to five values to one handler. Each binding is inserted under every one of its
 * names, so a change to any of them finds it. A handler or binding runs once as soon as it is
 * added. NotifyValueChanged passes a new value to the host, then to the one-value handlers, then
 * to the bindings, which read all their values again. Rename rules rewrite value names by regular
 * expression and move one-value handlers to the new names.
 */
#include "Tuning/TuningControl.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

namespace
{
// Expands the array into separate arguments: for N of 3 the index pack is 0, 1, 2 and the call
// becomes handler(values[0], values[1], values[2]).
template <class THandler, size_t N, size_t... I>
void Invoke(const THandler& handler, const std::array<float, N>& values, std::index_sequence<I...>)
{
    handler(values[I]...);
}
}

float TuningControl::ReadHandlerValue(const std::string& name)
{
    // GetLeaf creates a leaf holding 0 when the name is missing, so reading a handler value also
    // registers the name.
    return *m_pFinder->GetLeaf(name)->GetValuePtr();
}

template <class THandler, size_t N>
void TuningControl::AddBinding(TBindingMap<THandler, N>& map, const std::array<std::string, N>& names,
                               const THandler& handler)
{
    // The binding is copied into the map once per name.
    CChangeBinding<THandler, N> binding{handler, names};
    for (const std::string& name : names)
        map.emplace(name, binding);
    // Runs straight away with the values read now, so the handler starts in step with the tree.
    CallBinding(binding);
}

template <class THandler, size_t N>
void TuningControl::CallBinding(const CChangeBinding<THandler, N>& binding)
{
    // Last name first, so missing names are created in the order in which
    // the editor and a saved file list them.
    std::array<float, N> values;
    // i-- > 0 counts down from N-1 to 0 without taking the unsigned index below zero.
    for (size_t i = N; i-- > 0;)
        values[i] = ReadHandlerValue(binding.names[i]);
    Invoke(binding.handler, values, std::make_index_sequence<N>());
}

template <class TMap>
void TuningControl::CallBindingsNamed(const TMap& map, const std::string& name)
{
    // Only bindings stored under exactly this name run, and each re-reads all of its values rather
    // than receiving the one that changed.
    auto range = map.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        CallBinding(it->second);
}

template <class TMap>
void TuningControl::CallAllBindings(const TMap& map)
{
    // Visits every stored copy, so a binding stored under three names runs three times.
    for (const auto& entry : map)
        CallBinding(entry.second);
}

void TuningControl::CallBindingsNamed(const std::string& name)
{
    CallBindingsNamed(m_Handlers2, name);
    CallBindingsNamed(m_Handlers3, name);
    CallBindingsNamed(m_Handlers4, name);
    CallBindingsNamed(m_Handlers5, name);
}

void TuningControl::AddChangeHandler(const std::string& name, const THandler1& handler)
{
    // Called straight away with the current value, which creates the leaf at 0 if the name is new.
    m_Handlers1.emplace(name, handler);
    handler(ReadHandlerValue(name));
}

void TuningControl::AddChangeHandler2(const std::string& name1, const std::string& name2, const THandler2& handler)
{
    AddBinding<THandler2, 2>(m_Handlers2, {name1, name2}, handler);
}

void TuningControl::AddChangeHandler3(const std::string& name1, const std::string& name2, const std::string& name3,
                                      const THandler3& handler)
{
    AddBinding<THandler3, 3>(m_Handlers3, {name1, name2, name3}, handler);
}

void TuningControl::AddChangeHandler4(const std::string& name1, const std::string& name2, const std::string& name3,
                                      const std::string& name4, const THandler4& handler)
{
    AddBinding<THandler4, 4>(m_Handlers4, {name1, name2, name3, name4}, handler);
}

void TuningControl::AddChangeHandler5(const std::string& name1, const std::string& name2, const std::string& name3,
                                      const std::string& name4, const std::string& name5, const THandler5& handler)
{
    AddBinding<THandler5, 5>(m_Handlers5, {name1, name2, name3, name4, name5}, handler);
}

void TuningControl::NotifyValueChanged(float value, const std::string& name)
{
    // Loading notifies nothing, so the host may not have stored itself yet.
    if (m_pChangeHandler)
        m_pChangeHandler->OnValueChanged(name, value);
    // One-value handlers get the value passed in, not one read from the tree; the bindings after
    // them read every value from the tree.
    auto range = m_Handlers1.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        it->second(value);
    CallBindingsNamed(name);
}

// Like NotifyValueChanged but without the host callback, and the one-value handlers read the
// stored value.
void TuningControl::CallChangeHandlers(const std::string& name)
{
    auto range = m_Handlers1.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        it->second(ReadHandlerValue(name));
    CallBindingsNamed(name);
}

void TuningControl::CallAllChangeHandlers()
{
    for (const auto& entry : m_Handlers1)
        entry.second(ReadHandlerValue(entry.first));
    CallAllBindings(m_Handlers2);
    CallAllBindings(m_Handlers3);
    CallAllBindings(m_Handlers4);
    CallAllBindings(m_Handlers5);
}

template <class TMap>
void TuningControl::EraseBindingsMatching(TMap& map, const std::regex& expression)
{
    // A binding is stored under each of its names: every copy goes when one
    // of its names matches.
    const auto matches = [&expression](const auto& entry) {
        // regex_match needs the whole name to match, not just a part of it.
        return std::any_of(entry.second.names.begin(), entry.second.names.end(),
                           [&expression](const std::string& name) { return std::regex_match(name, expression); });
    };
    // erase returns the following iterator, so removal neither skips nor revisits entries.
    for (auto it = map.begin(); it != map.end();)
        it = matches(*it) ? map.erase(it) : std::next(it);
}

void TuningControl::RemoveChangeHandlers(const std::string& pattern)
{
    // An invalid pattern makes the std::regex constructor throw std::regex_error before anything
    // is removed.
    const std::regex expression(pattern, std::regex::ECMAScript);
    for (auto it = m_Handlers1.begin(); it != m_Handlers1.end();)
        it = std::regex_match(it->first, expression) ? m_Handlers1.erase(it) : std::next(it);
    EraseBindingsMatching(m_Handlers2, expression);
    EraseBindingsMatching(m_Handlers3, expression);
    EraseBindingsMatching(m_Handlers4, expression);
    EraseBindingsMatching(m_Handlers5, expression);
}

void TuningControl::AddRenameRule(const std::string& pattern, const std::string& format)
{
    // TranslateName tries rules in the order they were added and the first match wins, so a new
    // rule only changes names that no earlier rule matches.
    m_RenameRules.push_back({std::regex(pattern, std::regex::ECMAScript), format});

    // Renames are gathered first so m_Handlers1 is not changed while it is being iterated; the set
    // keeps each new name once.
    std::vector<std::pair<std::string, std::string>> renames;
    std::set<std::string> newNames;
    for (const auto& entry : m_Handlers1)
    {
        std::string newName = TranslateName(entry.first);
        // A rule that keeps a name leaves its handlers where they are.
        if (newName.empty() || newName == entry.first)
            continue;
        renames.emplace_back(entry.first, newName);
        newNames.insert(newName);
    }

    for (const auto& rename : renames)
    {
        auto range = m_Handlers1.equal_range(rename.first);
        std::vector<THandler1> moved;
        for (auto it = range.first; it != range.second; ++it)
            moved.push_back(it->second);
        // Handlers are copied out before the old range is erased, then re-inserted under the new
        // name; afterwards the old leaf is marked unused.
        m_Handlers1.erase(range.first, range.second);
        for (const THandler1& handler : moved)
            m_Handlers1.emplace(rename.second, handler);
        m_pFinder->GetLeaf(rename.first)->MarkUnused();
    }

    // Each new name has its leaf created if missing, then all its handlers run with the stored
    // value, including any that were already under that name.
    for (const std::string& name : newNames)
    {
        ReadHandlerValue(name);
        CallChangeHandlers(name);
    }
}

// Expands the first matching rule's format, or returns an empty string when no rule matches. In
// the format, & inserts the whole match and a backslash with a digit inserts that group, or
// nothing if the group does not exist. A backslash before any other character inserts that
// character, and a lone trailing backslash is dropped. Example: pattern Old\.(\w+) with format
// New.\1 turns Old.Speed into New.Speed.
std::string TuningControl::TranslateName(const std::string& name) const
{
    for (const TRenameRule& rule : m_RenameRules)
    {
        std::smatch match;
        if (!std::regex_match(name, match, rule.expression))
            continue;
        std::string result;
        const std::string& format = rule.format;
        for (size_t i = 0; i < format.size(); ++i)
        {
            char c = format[i];
            if (c == '&')
            {
                result += match.str(0);
            }
            else if (c != '\\')
            {
                result += c;
            }
            else if (i + 1 < format.size())
            {
                char next = format[++i];
                if (next >= '0' && next <= '9')
                {
                    // Only one digit is read, so \12 gives group 1 followed by a literal 2.
                    size_t group = static_cast<size_t>(next - '0');
                    if (group < match.size())
                        result += match.str(group);
                }
                else
                {
                    result += next;
                }
            }
        }
        return result;
    }
    return std::string();
}
