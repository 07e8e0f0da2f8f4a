// The script parser: builds the syntax tree of one source file from the scanner's tokens.
#pragma once

class cTreeNod;

// Head of the chain of top-level lists, one per parsed file.
extern cTreeNod* g_parseRoot;
// Set by yyerror; the driver fails the file, and every later one, on it.
extern int g_syntaxError;

// 0 when the input was accepted (also after recovered syntax errors, which set
// g_syntaxError), 1 when it gave up on a syntax error, 2 on stack overflow.
int Parser();

// The parser's syntax-error reporter: logs the message with g_scriptLine on the
// SCRIPTER channel and sets g_syntaxError.
int yyerror(const char* message);
