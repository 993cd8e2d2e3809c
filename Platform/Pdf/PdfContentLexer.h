#pragma once
// The operations of a PDF content stream (or any text of the same syntax,
// such as a CMap) one at a time: an operator with its operands, numbers,
// names, strings, arrays and dictionaries. An inline image comes as one
// operation "BI" with its dictionary and data. Read here rather than with
// qpdf's tokenizer, which makes three strings of every token: a page of
// text is some ten thousand numbers and short operators, read in place.

#include <map>
#include <string>
#include <vector>

struct TPdfOperand {
    enum TKind { Null, Number, Bool, Name, String, Array, Dict };
    TKind Kind = Null;
    double Value = 0;  // Number; Bool as 0 or 1
    std::string Text;  // Name (with its "/"), String (the bytes)
    std::vector<TPdfOperand> Items;              // Array
    std::map<std::string, TPdfOperand> Entries;  // Dict, by key with its "/"

    bool IsNumber() const { return Kind == Number; }
    // Entry Key of a dictionary, or a null operand.
    const TPdfOperand& Entry(const std::string& Key) const;
};

struct TPdfOperation {
    std::string Operator;               // "Tj", "BI" for an inline image, ...
    std::vector<TPdfOperand> Operands;  // for "BI": one Dict
    std::string ImageData;              // the raw data of an inline image
};

class TPdfContentLexer {
public:
    // Reads Bytes (kept, not copied: they must outlive the lexer).
    explicit TPdfContentLexer(const std::string& Bytes);

    // The next operation; false at the end. Damaged syntax is passed over.
    bool Next(TPdfOperation& Op);

private:
    enum TToken { End, Operand, Keyword, Close };
    // The next token: an operand into Out, a keyword into Word, or the end
    // of an array or dictionary.
    TToken Read(TPdfOperand& Out, std::string& Word, int Depth);
    void SkipSpace();
    void ReadName(std::string& Out);
    void ReadLiteral(std::string& Out);
    void ReadHex(std::string& Out);
    bool ReadNumber(double& Out);
    void ReadInlineImage(TPdfOperation& Op);

    const char* FPos;
    const char* FEnd;
};
