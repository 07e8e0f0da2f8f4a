/* The script grammar. Bison builds the LALR(1) parser from it at build time. */

%code requires {
#include <cstdint>
class cTreeNod;
}

%code {
#include "Script/Compiler/Parser.h"
#include "Script/Compiler/Lexer.h"
#include "Script/Compiler/TreeNod.h"
#include "Core/Log.h"

#include <cstring>

/* Scripts and logs expect the old wording of the two messages. */
static const char* ParserText(const char* text)
{
    if (!std::strcmp(text, "syntax error"))
        return "parse error";
    if (!std::strcmp(text, "memory exhausted"))
        return "parser stack overflow";
    return text;
}
#define YY_(text) ParserText(text)

/* 200 entries at first, doubled when full, never more than 10000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

static int yylex();

namespace {

cTreeNod* Node(int nodeClass, int kind, int type, int idx = -1, int tip = -1, cTreeNod* c0 = nullptr,
               cTreeNod* c1 = nullptr, cTreeNod* c2 = nullptr, cTreeNod* c3 = nullptr)
{
    return new cTreeNod(nodeClass, kind, type, idx, tip, g_scriptLine, c0, c1, c2, c3, nullptr);
}

/* A statement: every statement node carries the statement role. */
cTreeNod* Stmt(int nodeClass, int kind, cTreeNod* c0 = nullptr, cTreeNod* c1 = nullptr)
{
    return Node(nodeClass, kind, TYP_STATEMENT, -1, -1, c0, c1);
}

/* Assignment targets are filled in when the reference in front is known. */
cTreeNod* Assign(cTreeNod* target, cTreeNod* tail)
{
    tail->m_child[0] = target;
    target->m_parent = tail;
    return tail;
}

}  // namespace
}

%define parse.error simple
%define api.token.prefix {TK_}

%union {
    int32_t val;
    cTreeNod* node;
}

%token OTHER_CHAR 258
%token BASED 259 BOOL 260 BREAK 261 CASE 262 CLASS 263 CONTINUE 264 ATOI 265 ATOF 266 ALLOC 267
%token DO 268 ELSE 269 FOR 270 FLOAT 271 MID 272 MAX 273 RAND 274 RIGHT 275 DEFAULT 276
%token FUNCTION 277 IF 278 INT 279 OR 280 RETURN 281 MANAGED 282 LATENT 283 SETSTATE 284
%token INSTANCE 285 STATE 286 STRING 287 SWITCH 288 SWITCH_STR 289 TRACE 290 GETIDX 291
%token SETIDX 292 SETTARGET 293 WHILE 294 ISVALID 295 INCLUDE 296 INVALIDATE 297 NATIVE 298
%token ABS 299 ATAN 300 CAPS 301 CLAMP 302 COS 303 EXP 304 LOG 305 LEN 306 LEFT 307 MIN 308
%token SIN 309 SQRT 310 STRIN 311 TAN 312 VOID 313 SPRINTF 314 BREAKPOINT 315
%token <val> CHAR_CONST 316 INT_CONST 317 BOOL_CONST 318 IDENT 319 STRING_CONST 320 FLOAT_CONST 321
%token EQ 322 APE 323 NE 324 GE 325 LE 326 LAND 327 LOR 328 SCOPE 329 DEC 330 INC 331
%token SHL 332 SHR 333 ADD_ASN 334 SUB_ASN 335 MUL_ASN 336 DIV_ASN 337 MOD_ASN 338
%token AND_ASN 339 XOR_ASN 340 OR_ASN 341 SHL_ASN 342 SHR_ASN 343
%token RESERVED 344

/* Subtrees that a failed or recovering parse drops are freed, not leaked. */
%destructor { if ($$) { $$->Release(); delete $$; } } <node>

%type <val> type
%type <node> top_list top_item member_list state_body member state_def function_def param param_list
%type <node> declarator declaration statement_list statement do_statement for_statement if_statement
%type <node> switch_statement case_list case_labels trace_statement while_statement call expression_list
%type <node> reference assign_tail simple_statement expression

/* Loosest first. An assignment's right side reaches as far as it can. */
%right '=' ADD_ASN SUB_ASN MUL_ASN DIV_ASN MOD_ASN AND_ASN XOR_ASN OR_ASN SHL_ASN SHR_ASN
%left '?' ':'
%left LOR
%left LAND
%left '|'
%left '^'
%left '&'
%left EQ APE NE
%left '<' '>' LE GE
%left SHL SHR
%left '+' '-'
%left '*' '/' '%'
%right UNARY
/* An else goes to the nearest if. */
%nonassoc THEN
%nonassoc ELSE

/* The empty rule of a list is taken only when no item can begin: shift wins in all
   124 conflicts, which lie in the eight states that open a member, state or statement list. */
%expect 124

%%

program
    : top_list                      { if (g_parseRoot) AppendSibling(g_parseRoot, $1); else g_parseRoot = $1; }
    ;

top_list
    : %empty                        { $$ = Node(0, SNT_START, 0); }
    | top_list top_item             { $$ = AppendSibling($1, $2); }
    | top_list simple_statement     { $$ = AppendSibling($1, $2); }
    ;

top_item
    : CLASS IDENT '{' member_list '}'                   { $$ = Node(0, SNT_CLASS, TYP_CLASSDEF, $2, -1, $4); }
    | INCLUDE STRING_CONST                              { $$ = Node(0, SNT_INCLUD, 0, $2); }
    | CLASS IDENT ';'                                   { $$ = Node(0, SNT_CLSDF, TYP_CLASSDEF, $2); }
    | CLASS IDENT BASED IDENT '{' member_list '}'       { $$ = Node(0, SNT_CLASS, TYP_CLASSDEF, $2, $4, $6); }
    | function_def                                      { $$ = $1; }
    | type IDENT SCOPE IDENT '(' param_list ')' NATIVE '{' statement_list '}'
        {
            cTreeNod* owner = Node(0, SNT_INT, TYP_INT, $2);
            $$ = Node(3, SNT_FSFUL, TYP_FUNCDEF, $4, $1, owner, $6, $10);
        }
    ;

member_list
    : %empty                        { $$ = Node(0, SNT_DUMMY, 0); }
    | member                        { $$ = $1; }
    | member_list member            { $$ = AppendSibling($1, $2); }
    ;

state_body
    : %empty                        { $$ = Node(0, SNT_DUMMY, 0); }
    | function_def                  { $$ = $1; }
    | state_body function_def       { $$ = AppendSibling($1, $2); }
    ;

member
    : declaration ';'               { $$ = $1; }
    | function_def                  { $$ = $1; }
    | state_def                     { $$ = $1; }
    ;

state_def
    : STATE IDENT '{' state_body '}'                { $$ = Node(0, SNT_STATE, TYP_FUNCDEF, $2, -1, $4); }
    | STATE IDENT BASED IDENT '{' state_body '}'    { $$ = Node(0, SNT_STATE, TYP_FUNCDEF, $2, $4, $6); }
    ;

function_def
    : type IDENT '(' param_list ')' '{' statement_list '}'          { $$ = Node(3, SNT_FNFUL, TYP_FUNCDEF, $2, $1, $4, $7); }
    | type IDENT '(' param_list ')' LATENT '{' statement_list '}'   { $$ = Node(3, SNT_FLFUL, TYP_FUNCDEF, $2, $1, $4, $8); }
    ;

param
    : type IDENT                    { $$ = Node(0, SNT_BASET, TYP_DECL, $2, $1); }
    | type '&' IDENT                { $$ = Node(0, SNT_BASEX, TYP_DECL, $3, $1); }
    | IDENT '&' IDENT               { $$ = Node(27, SNT_BASEX, TYP_CLASSREF, $3, $1); }
    ;

param_list
    : %empty                        { $$ = nullptr; }
    | param                         { $$ = $1; }
    | param_list ',' param          { $$ = AppendSibling($1, $3); }
    ;

declarator
    : IDENT                         { $$ = Node(0, SNT_VARDEF, TYP_DECL, $1); }
    | IDENT '[' expression ']'      { $$ = Node(7, SNT_VAADEF, TYP_DECL, $1, -1, $3); }
    ;

declaration
    : type declarator               { $$ = $2; $$->m_tip = $1; }
    | IDENT declarator
        {
            $$ = $2;
            $$->m_tip = $1;
            $$->m_type = TYP_CLASSREF;
            $$->m_chkMask |= CHK_CLASSDECL;
        }
    | IDENT IDENT '<' MANAGED '>'   { $$ = Node(36, SNT_VAAMNG, TYP_DECL, $2, $1); }
    | IDENT IDENT '<' INSTANCE '>'  { $$ = Node(36, SNT_VAAINS, TYP_DECL, $2, $1); }
    | declaration ',' declarator
        {
            $3->m_tip = $1->m_tip;
            $3->m_type = $1->m_type;
            $3->m_chkMask = $1->m_chkMask;
            $$ = AppendSibling($1, $3);
        }
    ;

type
    : FLOAT                         { $$ = TYP_FLOAT; }
    | INT                           { $$ = TYP_INT; }
    | BOOL                          { $$ = TYP_BOOL; }
    | STRING                        { $$ = TYP_STRING; }
    | VOID                          { $$ = TYP_VOID; }
    ;

statement_list
    : %empty                        { $$ = Node(0, SNT_DUMMY, 0); }
    | statement                     { $$ = $1; }
    | statement_list statement      { $$ = AppendSibling($1, $2); }
    ;

statement
    : BREAK ';'                     { $$ = Stmt(28, SNT_BREAK); }
    | CONTINUE ';'                  { $$ = Stmt(28, SNT_CONTI); }
    | BREAKPOINT ';'                { $$ = Stmt(0, SNT_BRKPT); }
    | do_statement                  { $$ = $1; }
    | for_statement                 { $$ = $1; }
    | if_statement                  { $$ = $1; }
    | RETURN ';'                    { $$ = Stmt(9, SNT_RETUR); }
    | RETURN expression ';'         { $$ = Stmt(9, SNT_RETUR, $2); }
    | SETSTATE '(' IDENT ')' ';'    { $$ = Node(38, SNT_SETST, TYP_STATEMENT, $3); }
    | INVALIDATE '(' expression ')' ';'                 { $$ = Stmt(39, SNT_INVALI, $3); }
    | SETIDX '(' expression ',' expression ')' ';'      { $$ = Stmt(40, SNT_SETIDX, $3, $5); }
    | SETTARGET '(' expression ')' ';'                  { $$ = Stmt(43, SNT_SETTARGET, $3); }
    | SPRINTF '(' expression_list ')' ';'               { $$ = Stmt(41, SNT_SPRINT, $3); }
    | switch_statement              { $$ = $1; }
    | trace_statement               { $$ = $1; }
    | while_statement               { $$ = $1; }
    | simple_statement              { $$ = $1; }
    | '{' statement_list '}'        { $$ = Stmt(0, SNT_STMBLK, $2); }
    | ';'                           { $$ = Stmt(0, SNT_STMBLK); }
    | error ';'                     { $$ = nullptr; }
    ;

do_statement
    : DO statement WHILE '(' expression ')'             { $$ = Stmt(10, SNT_DO, $2, $5); }
    ;

for_statement
    : FOR '(' expression ';' expression ';' expression ')' statement
        { $$ = Node(11, SNT_FOR, TYP_STATEMENT, -1, -1, $3, $5, $7, $9); }
    ;

if_statement
    : IF '(' expression ')' statement %prec THEN        { $$ = Stmt(12, SNT_IF, $3, $5); }
    | IF '(' expression ')' statement ELSE statement    { $$ = Node(12, SNT_IF, TYP_STATEMENT, -1, -1, $3, $5, $7); }
    ;

switch_statement
    : SWITCH '(' expression ')' '{' case_list '}'       { $$ = Stmt(13, SNT_SWITCH, $3, $6); }
    | SWITCH_STR '(' expression ')' '{' case_list '}'   { $$ = Stmt(13, SNT_SWISTR, $3, $6); }
    ;

case_list
    : CASE case_labels ':' statement                    { $$ = Node(0, SNT_CASE, TYP_CASE, -1, -1, $2, $4); }
    | case_list DEFAULT ':' statement                   { $$ = AppendSibling($1, Node(0, SNT_DEFAULT, TYP_CASE, -1, -1, $4)); }
    | case_list CASE case_labels ':' statement          { $$ = AppendSibling($1, Node(0, SNT_CASE, TYP_CASE, -1, -1, $3, $5)); }
    ;

case_labels
    : expression                    { $$ = $1; }
    | case_labels OR expression     { $$ = AppendSibling($1, $3); }
    ;

trace_statement
    : TRACE '(' expression_list ')' ';'                 { $$ = Stmt(14, SNT_TRACE, $3); }
    ;

while_statement
    : WHILE '(' expression ')' statement                { $$ = Stmt(12, SNT_WHILE, $3, $5); }
    ;

call
    : reference '(' expression_list ')'                 { $$ = Node(5, SNT_FNCAL, TYP_CALL, -1, -1, $1, $3); }
    | reference '(' ')'                                 { $$ = Node(5, SNT_FNCAL, TYP_CALL, -1, -1, $1); }
    ;

expression_list
    : expression                    { $$ = $1; }
    | expression_list ',' expression                    { $$ = AppendSibling($1, $3); }
    ;

reference
    : IDENT                         { $$ = Node(15, SNT_VARS1, TYP_NAME, $1); }
    | IDENT '[' expression_list ']' { $$ = Node(16, SNT_VARS2, TYP_NAME, $1, -1, $3); }
    | reference '.' IDENT           { $$ = Node(17, SNT_VARS3, TYP_MEMBER, $3, -1, $1); }
    | reference '.' IDENT '[' expression_list ']'       { $$ = Node(18, SNT_VARS4, TYP_MEMBER, $3, -1, $1, $5); }
    ;

assign_tail
    : '=' expression                { $$ = Stmt(37, SNT_ASN, nullptr, $2); }
    | DEC                           { $$ = Stmt(20, SNT_MINMIN); }
    | INC                           { $$ = Stmt(20, SNT_PLSPLS); }
    | ADD_ASN expression            { $$ = Stmt(32, SNT_PLASN, nullptr, $2); }
    | SUB_ASN expression            { $$ = Stmt(23, SNT_MIASN, nullptr, $2); }
    | MUL_ASN expression            { $$ = Stmt(23, SNT_MLASN, nullptr, $2); }
    | DIV_ASN expression            { $$ = Stmt(23, SNT_DVASN, nullptr, $2); }
    | MOD_ASN expression            { $$ = Stmt(24, SNT_MODASN, nullptr, $2); }
    | AND_ASN expression            { $$ = Stmt(24, SNT_ANDASN, nullptr, $2); }
    | XOR_ASN expression            { $$ = Stmt(24, SNT_XORASN, nullptr, $2); }
    | OR_ASN expression             { $$ = Stmt(24, SNT_ORASN, nullptr, $2); }
    | SHL_ASN expression            { $$ = Stmt(24, SNT_SLASN, nullptr, $2); }
    | SHR_ASN expression            { $$ = Stmt(24, SNT_SRASN, nullptr, $2); }
    ;

simple_statement
    : call ';'                      { $$ = $1; $$->m_chkExtra = CHX_CALLSTMT; }
    | declaration ';'               { $$ = $1; }
    | reference assign_tail ';'     { $$ = Assign($1, $2); }
    ;

expression
    : call                          { $$ = $1; }
    | reference assign_tail         { $$ = Assign($1, $2); }
    | '(' expression ')'            { $$ = $2; }
    | ABS '(' expression ')'        { $$ = Node(21, SNT_ABS, TYP_SAME, -1, -1, $3); }
    | ATAN '(' expression ')'       { $$ = Node(21, SNT_ATAN, TYP_SAME, -1, -1, $3); }
    | CAPS '(' expression ')'       { $$ = Node(30, SNT_CAPS, TYP_SAME, -1, -1, $3); }
    | CLAMP '(' expression ',' expression ',' expression ')'    { $$ = Node(33, SNT_CLAMP, TYP_SAME, -1, -1, $3, $5, $7); }
    | COS '(' expression ')'        { $$ = Node(21, SNT_COS, TYP_SAME, -1, -1, $3); }
    | EXP '(' expression ')'        { $$ = Node(21, SNT_EXP, TYP_SAME, -1, -1, $3); }
    | LOG '(' expression ')'        { $$ = Node(21, SNT_LOG, TYP_SAME, -1, -1, $3); }
    | LEN '(' expression ')'        { $$ = Node(30, SNT_LEN, TYP_INT, -1, -1, $3); }
    | LEFT '(' expression ',' expression ')'                    { $$ = Node(34, SNT_LEFT, TYP_SAME, -1, -1, $3, $5); }
    | MID '(' expression ',' expression ',' expression ')'      { $$ = Node(31, SNT_MID, TYP_SAME, -1, -1, $3, $5, $7); }
    | MID '(' expression ',' expression ')'                     { $$ = Node(34, SNT_MID, TYP_SAME, -1, -1, $3, $5); }
    | MIN '(' expression ',' expression ')'                     { $$ = Node(19, SNT_MINUS, TYP_SAME, -1, -1, $3, $5); }
    | MAX '(' expression ',' expression ')'                     { $$ = Node(19, SNT_MAX, TYP_SAME, -1, -1, $3, $5); }
    | RAND '(' ')'                  { $$ = Node(0, SNT_RAND, TYP_INT); }
    | RIGHT '(' expression ',' expression ')'                   { $$ = Node(30, SNT_RIGHT, TYP_SAME, -1, -1, $3, $5); }
    | SIN '(' expression ')'        { $$ = Node(21, SNT_SIN, TYP_FLOAT, -1, -1, $3); }
    | SQRT '(' expression ')'       { $$ = Node(21, SNT_SQRT, TYP_FLOAT, -1, -1, $3); }
    | STRIN '(' expression ',' expression ')'                   { $$ = Node(35, SNT_STRIN, TYP_INT, -1, -1, $3, $5); }
    | ATOI '(' expression ')'       { $$ = Node(30, SNT_ATOI, TYP_INT, -1, -1, $3); }
    | ATOF '(' expression ')'       { $$ = Node(30, SNT_ATOF, TYP_FLOAT, -1, -1, $3); }
    | ALLOC '(' expression ')'      { $$ = Node(29, SNT_ALLOC, TYP_STRING, -1, -1, $3); }
    | TAN '(' expression ')'        { $$ = Node(21, SNT_TAN, TYP_FLOAT, -1, -1, $3); }
    | ISVALID '(' reference ')'     { $$ = Node(39, SNT_ISVALID, TYP_BOOL, -1, -1, $3); }
    | GETIDX '(' reference ')'      { $$ = Node(39, SNT_GETIDX, TYP_INT, -1, -1, $3); }
    | expression EQ expression      { $$ = Node(19, SNT_EQ, TYP_BOOL, -1, -1, $1, $3); }
    | expression APE expression     { $$ = Node(19, SNT_APE, TYP_BOOL, -1, -1, $1, $3); }
    | expression NE expression      { $$ = Node(19, SNT_NE, TYP_BOOL, -1, -1, $1, $3); }
    | expression GE expression      { $$ = Node(19, SNT_GE, TYP_BOOL, -1, -1, $1, $3); }
    | expression LE expression      { $$ = Node(19, SNT_LE, TYP_BOOL, -1, -1, $1, $3); }
    | expression '&' expression     { $$ = Node(25, SNT_AND, TYP_SAME, -1, -1, $1, $3); }
    | expression '|' expression     { $$ = Node(25, SNT_OR, TYP_SAME, -1, -1, $1, $3); }
    | expression SHL expression     { $$ = Node(25, SNT_SHL, TYP_SAME, -1, -1, $1, $3); }
    | expression SHR expression     { $$ = Node(25, SNT_SHR, TYP_SAME, -1, -1, $1, $3); }
    | expression '+' expression     { $$ = Node(19, SNT_PLS, TYP_SAME, -1, -1, $1, $3); }
    | expression '-' expression     { $$ = Node(19, SNT_MIN, TYP_SAME, -1, -1, $1, $3); }
    | '-' expression %prec UNARY    { $$ = Node(21, SNT_NEG, TYP_SAME, -1, -1, $2); }
    | expression '*' expression     { $$ = Node(19, SNT_MUL, TYP_SAME, -1, -1, $1, $3); }
    | expression '/' expression     { $$ = Node(19, SNT_DIV, TYP_SAME, -1, -1, $1, $3); }
    | expression '%' expression     { $$ = Node(25, SNT_MOD, TYP_SAME, -1, -1, $1, $3); }
    | expression '<' expression     { $$ = Node(19, SNT_LES, TYP_BOOL, -1, -1, $1, $3); }
    | expression '>' expression     { $$ = Node(19, SNT_GRT, TYP_BOOL, -1, -1, $1, $3); }
    | '!' expression %prec UNARY    { $$ = Node(12, SNT_DIF, TYP_BOOL, -1, -1, $2); }
    | expression LAND expression    { $$ = Node(26, SNT_LAN, TYP_BOOL, -1, -1, $1, $3); }
    | expression LOR expression     { $$ = Node(26, SNT_LOR, TYP_BOOL, -1, -1, $1, $3); }
    | expression '^' expression     { $$ = Node(25, SNT_LXR, TYP_SAME, -1, -1, $1, $3); }
    | '~' expression %prec UNARY    { $$ = Node(29, SNT_LNG, TYP_SAME, -1, -1, $2); }
    | expression '?' expression ':' expression                  { $$ = Node(22, SNT_EIF, TYP_COND, -1, -1, $1, $3, $5); }
    | INT_CONST                     { $$ = Node(0, SNT_INT, TYP_INT, $1); }
    | BOOL_CONST                    { $$ = Node(0, SNT_INT, TYP_BOOL, $1); }
    | FLOAT_CONST
        {
            $$ = Node(0, SNT_FLOAT, TYP_FLOAT);
            std::memcpy(&$$->m_float, &$1, sizeof $$->m_float);
        }
    | STRING_CONST                  { $$ = Node(0, SNT_STRCST, TYP_STRING, $1); }
    | CHAR_CONST
        {
            $$ = Node(0, SNT_CHARCST, TYP_CHAR);
            $$->m_char = static_cast<char>($1 & 0xFF);
        }
    | reference                     { $$ = $1; }
    ;

%%

cTreeNod* g_parseRoot = nullptr;

static int yylex()
{
    int token = NextToken();
    yylval.val = g_tokenValue;
    return token;
}

int g_syntaxError = 0;

int Parser()
{
    return yyparse();
}

int yyerror(const char* message)
{
    g_log.Print(LOG_SCRIPTER, "Syntax error on line : %i : %s\n", g_scriptLine, message);
    g_syntaxError = 1;
    return 0;
}
