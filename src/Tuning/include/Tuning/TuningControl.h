#pragma once
// Designer-tunable values as a tree addressed by dotted names
// ("Water.Geom.Chopping"): every part but the last names a branch, the last
// a leaf holding one value or, for a vector leaf, several components.
//
// Code looks a value up once when it sets itself up, keeps the pointer and
// reads it every frame:
//
//   const float* pDensity = tuning.GetValuePtrWithDefault("Fog.Density", 0.005f);
//
// A name the tuning file did not hold is created on the spot with the
// caller's default, so no lookup fails. Main thread only; lookups share one
// scratch vector and are not re-entrant.

#include <array>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

class TuningControl
{
public:
    enum EValueType
    {
        VALUE_FLOAT = 0,
        VALUE_INT = 1,
        VALUE_BOOL = 2,
    };

    struct TEnumEntry
    {
        std::string name;
        float value;
    };

    // What a tuning line says about a leaf; each leaf keeps its own copy.
    struct TDescription
    {
        int stepExponent = 0;       // the editor steps by 10^stepExponent
        int precisionExponent = -5; // entries match within half of 10^precisionExponent
        float maximum = 0.0f;
        bool hasMaximum = false;
        float minimum = 0.0f;
        bool hasMinimum = false;
        std::vector<TEnumEntry> entries;
        int valueType = VALUE_FLOAT;
        bool isVector = false;
        bool unused = false;

        // Whole steps for int, no steps for bool.
        void Normalize();
    };

    // One component of a leaf. Other code points at its current value.
    class CValue
    {
    public:
        CValue(float value, const TDescription* pDescription, bool bEntryNameAllowed);

        // Applies the limits (the maximum last, so it wins when they cross)
        // and the bool rule.
        void SetValue(float value);
        // The same limits and bool rule on the current value again.
        void Clamp();
        // Within half of 10^precisionExponent of the current value.
        bool Equals(float value) const;

        std::string GetText() const;
        std::string GetNumberText() const;
        int FindEntryIndex() const;
        bool IsChanged() const;
        bool SetShowEntryName(bool bOn);
        bool IsShowingEntryName() const { return m_bShowEntryName; }

        void AppendTypedChar(char c) { m_strTypedText += c; }
        const std::string& GetTypedText() const { return m_strTypedText; }
        // Parses the typed text as a number and sets it; the typed text is
        // gone afterwards. True when the number was the whole text.
        bool ApplyCandidate();

        float* GetValuePtr();
        void MarkUsed() { m_bUsed = true; }
        bool IsUsed() const { return m_bUsed; }
        float GetLoadedValue() const { return m_fLoadedValue; }
        float GetFloat() const { return m_fCurrentValue; }
        int GetInt() const;
        bool GetBool() const;

    private:
        float m_fLoadedValue;
        float m_fCurrentValue;
        bool m_bUsed = false;
        const TDescription* m_pDescription;
        bool m_bShowEntryName = false;
        bool m_bEntryNameAllowed;
        std::string m_strTypedText;
    };

    class CNode;

    struct TColor
    {
        float r = 0, g = 0, b = 0, a = 1;
    };

    // The editor's look, read from the tuning keys under a prefix
    // ("Tuning.Colors.Leaves.r", "Tuning.TabShift", ...).
    struct TDrawOptions
    {
        TColor activeAdd, branches, leaves, values, details, backgroundColor, filter, path;
        bool enableBackground = false;
        float backgroundDisplX = 0, backgroundDisplY = 0;
        int tabShift = 0;
        float fontScale = 1;
        float posX = 0, posY = 0;
        int showedParametersDispl = 0;

        // Missing keys are created with 0 (the font scale with 1).
        void Read(TuningControl& tuning, const std::string& prefix);
        // The colour, or with the active-add colour added (each channel at
        // most 1); alpha 1.
        static TColor GetColor(const TColor& colour, const TDrawOptions& options, bool bActive);
    };

    // Where the editor draws: queued text runs that report their width in
    // whole pixels, rectangles drawn at once (under the queued text), and
    // the font's line height. The text library provides one over its text
    // batches.
    class ITextSink
    {
    public:
        virtual ~ITextSink() = default;
        virtual int AddText(const std::string& text, float x, float y, const TColor& colour, float scale) = 0;
        virtual void DrawRect(int left, int top, int right, int bottom, const TColor& colour) = 0;
        virtual int GetLineHeight() const = 0;
    };

    class CEditorLine;

    // What the drawing of one node needs besides the node.
    struct TDrawContext
    {
        ITextSink& sink;
        const TDrawOptions& options;
        int selectedLine;
        bool bShowDetails;
    };

    // What a visible line of the editor shows: the node, the component of a
    // vector leaf (-1 for its own line) and the dotted path.
    struct TSelection
    {
        CNode* pNode = nullptr;
        int component = 0;
        std::string path;
    };

    typedef std::vector<std::string> TParts;

    class CNode
    {
    public:
        virtual ~CNode() = default;

        virtual bool IsLeaf() const = 0;
        virtual void SetExpanded(bool bExpanded) { m_bExpanded = bExpanded; }
        virtual bool IsExpanded() const { return m_bExpanded; }
        virtual int GetLineCount() const = 0;
        virtual void GetLine(TSelection& selection, int line, const std::string& path) = 0;
        virtual void SaveValues(FILE* pFile, const std::string& path) const = 0;
        virtual void SaveExpanded(FILE* pFile, const std::string& path) const = 0;
        virtual bool IsUnused() const = 0;
        virtual bool IsVisible() const = 0;
        virtual void MarkUnused() = 0;
        virtual void SetFilterMatch(bool bMatch) = 0;
        // Draws the node's lines from line on (only those near the
        // selected line).
        virtual void Draw(const TDrawContext& context, int line, int depth, const std::string& name) = 0;

        bool IsSelected() const { return m_bSelected; }
        void SetSelected(bool bSelected) { m_bSelected = bSelected; }

    protected:
        bool m_bExpanded = false;
        bool m_bSelected = false;
    };

    class CLeaf : public CNode
    {
    public:
        CLeaf() = default;
        CLeaf(const CLeaf&) = delete;
        CLeaf& operator=(const CLeaf&) = delete;

        bool IsLeaf() const override { return true; }
        int GetLineCount() const override;
        void GetLine(TSelection& selection, int line, const std::string& path) override;
        void SaveValues(FILE* pFile, const std::string& path) const override;
        void SaveExpanded(FILE* pFile, const std::string& path) const override;
        bool IsUnused() const override { return m_Description.unused; }
        bool IsVisible() const override { return !m_Description.unused && m_bFilterMatch; }
        void MarkUnused() override { m_Description.unused = true; }
        void SetFilterMatch(bool bMatch) override { m_bFilterMatch = bMatch; }
        void Draw(const TDrawContext& context, int line, int depth, const std::string& name) override;
        // The details text of the leaf's line: its width.
        int DrawDetails(const TDrawContext& context, CEditorLine& line, bool bActive) const;

        // Takes a normalised copy of the description and one new component
        // per value (at least one).
        void SetContents(const TDescription& description, const std::vector<float>& values);
        // A normalised copy of the description for the components, which
        // keep their values.
        void SetDescription(const TDescription& description);

        // The accessors that hand a value to code clear the unused flag.
        float* GetValuePtr();
        CValue& GetFirstValue();
        std::vector<CValue>& GetValues();
        // Copies of every component's current value, each marked used.
        std::vector<float> GetVector();

        bool IsVector() const { return m_Description.isVector; }
        const TDescription& GetDescription() const { return m_Description; }
        void SetSelectedComponent(int component) { m_nSelectedComponent = component; }
        int GetSelectedComponent() const { return m_nSelectedComponent; }
        bool IsChanged() const;

        void ChangeStep(int delta);
        void StepValue(int component, int direction);
        void SetShowEntryName(int component, bool bOn);
        bool IsShowingEntryName(int component) const;
        void InsertValue(int component);
        void EraseValue(int component);

    private:
        bool IsComponent(int component) const;

        bool m_bFilterMatch = true;
        TDescription m_Description;
        std::vector<CValue> m_Values;
        int m_nSelectedComponent = 0;
    };

    class CBranch : public CNode
    {
    public:
        typedef std::list<std::pair<std::string, CBranch>> TBranchList;
        typedef std::list<std::pair<std::string, CLeaf>> TLeafList;

        bool IsLeaf() const override { return false; }
        void SetExpanded(bool bExpanded) override;
        bool IsExpanded() const override;
        int GetLineCount() const override;
        void GetLine(TSelection& selection, int line, const std::string& path) override;
        void SaveValues(FILE* pFile, const std::string& path) const override;
        void SaveExpanded(FILE* pFile, const std::string& path) const override;
        bool IsUnused() const override;
        bool IsVisible() const override;
        void MarkUnused() override;
        void SetFilterMatch(bool bMatch) override;
        void Draw(const TDrawContext& context, int line, int depth, const std::string& name) override;

        // Creates what is missing on the way (appended at the end of its
        // list) and gives the leaf the description and values.
        CLeaf* SetLeaf(const TParts& parts, const TDescription& description, const std::vector<float>& values);
        CLeaf* FindLeaf(const TParts& parts);
        // The branch the parts lead to through sub-branches (this one for
        // none); null when one is missing.
        CBranch* FindBranch(const TParts& parts);
        CBranch* FindChildBranch(const std::string& name);
        CLeaf* FindChildLeaf(const std::string& name);

        TBranchList& GetBranches() { return m_Branches; }
        TLeafList& GetLeaves() { return m_Leaves; }
        void SetAlwaysVisible(bool bAlwaysVisible) { m_bAlwaysVisible = bAlwaysVisible; }
        bool IsChanged() const;

        // Selection and filter support of the editor.
        void ClearSelection();
        // The expanded flag of every branch and leaf below (not this one).
        void SetExpandedAll(bool bExpanded);
        void ExpandPath(const TParts& parts);
        int GetLineOfPath(TParts::const_iterator first, TParts::const_iterator last, int component) const;
        void ApplyFilter(const TParts& patterns, size_t firstPattern);
        bool HasFilterExpansion() const;
        void ClearFilterExpansion();

    private:
        CBranch* FindBranch(TParts::const_iterator first, TParts::const_iterator last);

        TBranchList m_Branches;
        TLeafList m_Leaves;
        bool m_bAlwaysVisible = false;
        bool m_bFilterExpanded = false;
    };

    // Name lookups; the parts vector is scratch space of every lookup.
    class CLeafFinder
    {
    public:
        explicit CLeafFinder(CBranch* pRoot) : m_pRoot(pRoot) {}

        // The leaf of the name, created with one component 0 when missing
        // (as a vector leaf when asked). An existing leaf stays as it is.
        CLeaf* GetLeaf(const std::string& name, bool bVector = false);
        bool HasLeaf(const std::string& name);
        void SplitName(const std::string& name);
        const TParts& GetParts(const std::string& name);

    private:
        CBranch* m_pRoot;
        TParts m_Parts;
    };

    // Hears first of every value that the editor changes.
    class CChangeHandler
    {
    public:
        virtual ~CChangeHandler() = default;
        virtual void OnValueChanged(const std::string& name, float value) = 0;
    };

    typedef std::function<void(float)> THandler1;
    typedef std::function<void(float, float)> THandler2;
    typedef std::function<void(float, float, float)> THandler3;
    typedef std::function<void(float, float, float, float)> THandler4;
    typedef std::function<void(float, float, float, float, float)> THandler5;

    // A handler over several values with its names; stored once under each.
    template <class THandler, size_t N>
    struct CChangeBinding
    {
        THandler handler;
        std::array<std::string, N> names;
    };

    class CStructLoader;
    class CVisibleFilter;

    TuningControl();
    virtual ~TuningControl();
    TuningControl(const TuningControl&) = delete;
    TuningControl& operator=(const TuningControl&) = delete;

    // Lookups: the returned address stays valid for the run (as long as
    // the leaf's number of components does not change).
    float* GetValuePtr(const std::string& name);
    float* GetValuePtrWithDefault(const std::string& name, float defaultValue);
    // The first component of the leaf, created as GetValuePtrWithDefault
    // creates it.
    CValue& GetValueEntry(const std::string& name, float defaultValue);
    // Every component's current value; a missing name becomes a vector leaf.
    std::vector<float> GetVector(const std::string& name);
    bool HasValue(const std::string& name);
    CLeafFinder& GetLeafFinder() { return *m_pFinder; }
    CBranch& GetRoot() { return m_Root; }

    // Change handlers: each runs at once with the current values, again on
    // every change the editor reports and on the explicit calls below.
    void AddChangeHandler(const std::string& name, const THandler1& handler);
    void AddChangeHandler2(const std::string& name1, const std::string& name2, const THandler2& handler);
    void AddChangeHandler3(const std::string& name1, const std::string& name2, const std::string& name3,
                           const THandler3& handler);
    void AddChangeHandler4(const std::string& name1, const std::string& name2, const std::string& name3,
                           const std::string& name4, const THandler4& handler);
    void AddChangeHandler5(const std::string& name1, const std::string& name2, const std::string& name3,
                           const std::string& name4, const std::string& name5, const THandler5& handler);
    void NotifyValueChanged(float value, const std::string& name);
    void CallChangeHandlers(const std::string& name);
    void CallAllChangeHandlers();
    // Drops every handler with a name the whole ECMAScript pattern matches,
    // a handler of several values under all its names; for code whose
    // handlers reach objects that are about to go.
    void RemoveChangeHandlers(const std::string& pattern);
    void SetChangeHandler(CChangeHandler* pChangeHandler) { m_pChangeHandler = pChangeHandler; }

    // Moves the one-value handlers registered so far whose whole name the
    // ECMAScript pattern matches to the name the format makes ("&" the
    // match, "\1" a group).
    void AddRenameRule(const std::string& pattern, const std::string& format);
    // The name rewritten by the first matching rule; empty when none does.
    std::string TranslateName(const std::string& name) const;

    // The editor's selection.
    void SelectPath(const TParts& parts, int component);
    void MoveSelection(int delta);
    const TSelection& GetSelection() const { return m_Selection; }
    int GetSelectedLine() const { return m_nSelectedLine; }
    CVisibleFilter& GetFilter() { return *m_pFilter; }
    // Opens or closes everything below the root and selects the root line.
    void ExpandAll(bool bExpanded);

    // The on-screen editor: one key-down (a virtual-key code), with Shift
    // and Ctrl as the keyboard has them, or as given.
    void OnKeyDown(unsigned key);
    void HandleKey(unsigned key, bool bShift, bool bCtrl);
    bool IsShowingDetails() const { return m_bShowDetails; }
    // The header line (selected path and filter), then the tree's lines.
    void Draw(ITextSink& sink, const TDrawOptions& options);
    void DrawPathLine(ITextSink& sink, const TDrawOptions& options);

    // Tuning files (modes: 0 drops "#" lines, 1 ignores the mark, 2 keeps
    // them as unused leaves).
    bool LoadFromResource();
    // Lines of a file found through the main storage.
    bool LoadFromStorage(const std::string& fileName, int mode);
    bool LoadFromFile(const std::string& path, int mode);
    bool Load(const std::string& path, int resourceId, int mode);
    bool SaveToFile(const std::string& path);
    void WriteSelectedPath(FILE* pFile) const;

private:
    template <class THandler, size_t N>
    using TBindingMap = std::multimap<std::string, CChangeBinding<THandler, N>>;

    struct TRenameRule
    {
        std::regex expression;
        std::string format;
    };

    float ReadHandlerValue(const std::string& name);
    template <class THandler, size_t N>
    void AddBinding(TBindingMap<THandler, N>& map, const std::array<std::string, N>& names, const THandler& handler);
    template <class THandler, size_t N>
    void CallBinding(const CChangeBinding<THandler, N>& binding);
    template <class TMap>
    void CallBindingsNamed(const TMap& map, const std::string& name);
    template <class TMap>
    void CallAllBindings(const TMap& map);
    template <class TMap>
    static void EraseBindingsMatching(TMap& map, const std::regex& expression);
    void CallBindingsNamed(const std::string& name);
    // Hands the lines to the loader until one is bad; true when none was.
    bool ParseLinesUntilBad(const std::vector<std::string>& lines, int mode);
    void FinishLoad();

    CBranch m_Root;
    CChangeHandler* m_pChangeHandler = nullptr;
    TSelection m_Selection;
    int m_nSelectedLine = 0;
    std::multimap<std::string, THandler1> m_Handlers1;
    TBindingMap<THandler2, 2> m_Handlers2;
    TBindingMap<THandler3, 3> m_Handlers3;
    TBindingMap<THandler4, 4> m_Handlers4;
    TBindingMap<THandler5, 5> m_Handlers5;
    std::vector<TRenameRule> m_RenameRules;
    bool m_bShowDetails = true;
    std::unique_ptr<CStructLoader> m_pLoader;
    std::unique_ptr<CLeafFinder> m_pFinder;
    std::unique_ptr<CVisibleFilter> m_pFilter;
};
