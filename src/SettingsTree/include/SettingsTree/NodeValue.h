#pragma once
// One entry of the settings tree: a subtree, a float, an integer, a string,
// or undefined (made by a lookup and not yet set). Only the member of the
// entry's kind means anything; the accessors never convert between kinds.

#include <memory>
#include <string>

class Node;

class NodeValue
{
public:
    enum Kind
    {
        SUBTREE = 0,
        FLOAT = 1,
        INT = 2,
        STRING = 3,
        UNDEFINED = 4
    };

    NodeValue();
    NodeValue(int value);
    NodeValue(float value);
    NodeValue(const std::string& value);
    NodeValue(const char* value);
    // Takes ownership of the subtree.
    NodeValue(Node* subtree);
    ~NodeValue();

    // Storing a value into an entry replaces its kind. The source's string
    // and subtree are taken over; a source that held a subtree is left
    // undefined, so no subtree ever has two owners.
    NodeValue(NodeValue&& other) noexcept;
    NodeValue& operator=(NodeValue&& other) noexcept;
    NodeValue(const NodeValue&) = delete;
    NodeValue& operator=(const NodeValue&) = delete;

    int GetType() const { return m_nType; }
    int GetInt() const;
    bool GetBool() const;
    float GetFloat() const;
    std::string GetString() const;
    Node* GetSubtree() const;

private:
    std::unique_ptr<Node> m_pSubtree;
    float m_fValue = 0.0f;
    int m_nValue = 0;
    std::string m_strValue;
    int m_nType = UNDEFINED;
};
