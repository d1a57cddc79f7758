/*
 * Implements the description's normalisation and one value component. A component keeps its
 * current value within the description's limits and bool rule, next to the value it was loaded
 * with. It also produces its editor text, matches entries and holds the text typed in the editor,
 * which ApplyCandidate parses back into a number. Each component reads its rules through a pointer
 * to a description it does not own.
 */
#include "Tuning/TuningControl.h"

#include "Platform/LogFile.h"
#include "Platform/MathUtils.h"
#include "TuningGrammar.h"

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

using namespace boost::placeholders;

namespace
{
// Where the text of an unknown value type is reported from.
const char* const kValueSource = "src/Utils/TuningControl";
const unsigned kValueSourceLine = 501;

template <class T>
std::string FormatNumber(const char* format, T value)
{
    char text[64];
    snprintf(text, sizeof(text), format, value);
    return text;
}

bool IsTrue(float value)
{
    // Anything beyond 1e-10 in magnitude counts as true, so -1 is true and 1e-11 is false.
    return std::fabs(value) > 1e-10f;
}
}

void TuningControl::TDescription::Normalize()
{
    if (valueType == VALUE_INT)
    {
        // Int exponents go no lower than 0, so stepExponent -2 becomes 0.
        stepExponent = std::max(stepExponent, 0);
        precisionExponent = std::max(precisionExponent, 0);
    }
    else if (valueType == VALUE_BOOL)
    {
        stepExponent = 0;
        precisionExponent = 0;
    }
}

TuningControl::CValue::CValue(float value, const TDescription* pDescription, bool bEntryNameAllowed)
    : m_fLoadedValue(value), m_fCurrentValue(value), m_pDescription(pDescription),
      m_bEntryNameAllowed(bEntryNameAllowed)
{
    // The entry name is shown from the start only when it is allowed and the value matches an
    // entry.
    m_bShowEntryName = m_bEntryNameAllowed && FindEntryIndex() >= 0;
}

void TuningControl::CValue::SetValue(float value)
{
    m_fCurrentValue = value;
    Clamp();
}

void TuningControl::CValue::Clamp()
{
    // With minimum 5 and maximum 3, a value of 4 is first raised to 5, then lowered to 3.
    if (m_pDescription->hasMinimum)
        m_fCurrentValue = std::max(m_pDescription->minimum, m_fCurrentValue);
    if (m_pDescription->hasMaximum)
        m_fCurrentValue = std::min(m_pDescription->maximum, m_fCurrentValue);
    if (m_pDescription->valueType == VALUE_BOOL)
        m_fCurrentValue = IsTrue(m_fCurrentValue) ? 1.0f : 0.0f;
}

std::string TuningControl::CValue::GetText() const
{
    // Text being typed is shown instead of the value.
    if (!m_strTypedText.empty())
        return m_strTypedText;
    if (m_bShowEntryName)
    {
        int index = FindEntryIndex();
        // When the entry name is shown but no entry matches, the text is "--Undefined--".
        return index < 0 ? "--Undefined--" : m_pDescription->entries[index].name;
    }
    switch (m_pDescription->valueType)
    {
    case VALUE_FLOAT:
        return GetNumberText();
    case VALUE_INT:
        return FormatNumber("%i", GetInt());
    case VALUE_BOOL:
        return GetBool() ? "true" : "false";
    default:
        // Any other type is logged and shows as empty text.
        LogPrintf(&g_MainLog, "Error in %s, line %u\n", kValueSource, kValueSourceLine);
        return std::string();
    }
}

std::string TuningControl::CValue::GetNumberText() const
{
    return FormatNumber("%.10f", m_fCurrentValue);
}

int TuningControl::CValue::FindEntryIndex() const
{
    const std::vector<TEnumEntry>& entries = m_pDescription->entries;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // When several entries lie within tolerance, the first one wins.
        if (Equals(entries[i].value))
            return static_cast<int>(i);
    }
    return -1;
}

bool TuningControl::CValue::Equals(float value) const
{
    // For example, the default precision -5 gives a tolerance of 0.000005, so 1.000004 equals 1.
    const float tolerance = 0.5f * powf(10.0f, static_cast<float>(m_pDescription->precisionExponent));
    return std::fabs(m_fCurrentValue - value) < tolerance;
}

bool TuningControl::CValue::IsChanged() const
{
    // Compares against the loaded value, so stepping away and back counts as unchanged.
    return std::fabs(m_fLoadedValue - m_fCurrentValue) > FLT_EPSILON;
}

bool TuningControl::CValue::SetShowEntryName(bool bOn)
{
    // Without entries the name cannot be shown, and the call returns false.
    m_bShowEntryName = bOn && !m_pDescription->entries.empty();
    return m_bShowEntryName;
}

float* TuningControl::CValue::GetValuePtr()
{
    // Handing out the address marks the component used; SaveValues comments out a leaf whose first
    // component is unused.
    m_bUsed = true;
    return &m_fCurrentValue;
}

int TuningControl::CValue::GetInt() const
{
    return TruncateToRange(m_fCurrentValue, INT_MIN, INT_MAX);
}

bool TuningControl::CValue::GetBool() const
{
    return IsTrue(m_fCurrentValue);
}

bool TuningControl::CValue::ApplyCandidate()
{
    if (m_strTypedText.empty())
        return false;
    const std::string text = m_strTypedText;
    // A number followed by other text still sets the value but gives false. A text with no number
    // leaves the value as it was.
    bool bFull =
        TuningGrammar::Parse(text, "ValueCandidate", TuningGrammar::number_p[boost::bind(&CValue::SetValue, this, _1)])
            .full;
    // The typed text and the entry-name display are cleared whatever the outcome, so the value
    // shows as a number afterwards.
    m_strTypedText.clear();
    m_bShowEntryName = false;
    return bFull;
}
