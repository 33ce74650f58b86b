// expression: the expression evaluator through which every real number
// read from text passes (window boxes, series files, model files).
//
// TMathParser is a table-driven shift-reduce parser that computes while it
// parses, in 80-bit extended precision. Grammar (production numbers as the
// parse table and GotoState use them):
//   1 E -> E + T    2 E -> E - T    3 E -> T
//   4 T -> T * F    5 T -> T / F    6 T -> F
//   7 F -> K ^ F    8 F -> K
//   9 K -> - U     10 K -> U
//  12 U -> P
//  14 P -> ( E )   15 P -> number  16 P -> function ( E )
// (11 and 13 are unused and raise "Invalid reduction".)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tamboril {

class TMathParser {
 public:
  /// Kinds of token the scanner hands out.
  enum class TTokenKind : uint8_t {
    Plus, Minus, Times, Divide, Expo, OParen, CParen, Num, Func, EndOfText, Bad, ErrorMark
  };
  /// A parse-stack entry: its state and either a value or a function name.
  struct TTokenRec {
    long double Value = 0;
    uint8_t State = 0;
    char FuncName[6] = {};
  };
  static constexpr int kStackSize = 15;

  std::string Expression;          // the text to evaluate
  TTokenRec CurrToken;             // the token just scanned or the last reduction
  bool DomainError = false;        // an operation left its numeric domain
  TTokenRec Stack[kStackSize];     // entries 1..15 are Stack[0..14]
  uint8_t StackTop = 0;            // entries in use
  uint8_t SyntaxErrorCode = 0;     // first syntax error met; 0 = none
  uint16_t TokenLen = 0;           // characters taken by the current token
  TTokenKind TokenType = TTokenKind::EndOfText;
  uint16_t ScanPosition = 1;       // 1-based index of the next character
  bool Failed = false;             // result: the evaluation failed
  long double Value = 0;           // result: the value, 0 when Failed

  /// Evaluates `Expression`, setting Failed, Value, SyntaxErrorCode,
  /// DomainError and ScanPosition. Throws ERangeError when scanning passes
  /// position 65,535 and EMathError("Floating point overflow") when an
  /// operation overflows the extended range.
  void Evaluate();
  /// As Evaluate(), on `text` instead of `Expression` (which is left as it
  /// is), without copying it; `text` must outlive the call.
  void Evaluate(std::string_view text);

  /// New state after reducing `production` with `state` on top; throws
  /// "uevaluador.GotoState INDEFINIDO g" for a pair outside group g.
  static uint8_t GotoState(int production, uint8_t state);

 private:
  void Push(const TTokenRec& token);
  TTokenKind NextToken();
  bool ScanNumber(size_t start);
  void Advance(size_t n);
  void Shift(uint8_t state);
  void Reduce(int production);
  void SetError(uint8_t code);
  std::string_view text_;
  char sep_ = '.';
};

/// Value of the expression `text`, computed in 80-bit extended precision
/// and rounded once to double; fails with EConvertError
/// "Error: no se puede evaluar \"text\" a un número real". The decimal
/// separator is that of FormatSettings() at the time of the call.
double EvalToReal(std::string_view text);

}  // namespace tamboril
