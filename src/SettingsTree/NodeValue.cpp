/*
 * Builds NodeValue entries of each kind and moves them. The typed getters return the stored member
 * only when m_nType matches and a zero or empty value otherwise; GetBool is true only for a
 * non-zero INT.
 */
#include "SettingsTree/NodeValue.h"

#include "SettingsTree/Node.h"

NodeValue::NodeValue() = default;

NodeValue::NodeValue(int value) : m_nValue(value), m_nType(INT) {}

NodeValue::NodeValue(float value) : m_fValue(value), m_nType(FLOAT) {}

NodeValue::NodeValue(const std::string& value) : m_strValue(value), m_nType(STRING) {}

NodeValue::NodeValue(const char* value) : m_strValue(value), m_nType(STRING) {}

NodeValue::NodeValue(Node* subtree) : m_pSubtree(subtree), m_nType(SUBTREE) {}

NodeValue::~NodeValue() = default;

// The members start from their defaults, so the move assignment sees an UNDEFINED, empty target.
NodeValue::NodeValue(NodeValue&& other) noexcept
{
    *this = std::move(other);
}

NodeValue& NodeValue::operator=(NodeValue&& other) noexcept
{
    // A self-move would otherwise move the string out and then clear it.
    if (this == &other)
        return *this;
    // The source's pointer becomes null, so the subtree has a single owner.
    m_pSubtree = std::move(other.m_pSubtree);
    // Both numbers are copied whatever the kind; the getters ignore the one that does not match.
    m_fValue = other.m_fValue;
    m_nValue = other.m_nValue;
    m_strValue = std::move(other.m_strValue);
    // A moved-from string has no specified content, so it is emptied explicitly. A STRING source
    // therefore stays STRING with "".
    other.m_strValue.clear();
    m_nType = other.m_nType;
    if (other.m_nType == SUBTREE)
        other.m_nType = UNDEFINED;
    return *this;
}

int NodeValue::GetInt() const
{
    return m_nType == INT ? m_nValue : 0;
}

bool NodeValue::GetBool() const
{
    return m_nType == INT && m_nValue != 0;
}

float NodeValue::GetFloat() const
{
    return m_nType == FLOAT ? m_fValue : 0.0f;
}

std::string NodeValue::GetString() const
{
    return m_nType == STRING ? m_strValue : std::string();
}

Node* NodeValue::GetSubtree() const
{
    return m_nType == SUBTREE ? m_pSubtree.get() : nullptr;
}
