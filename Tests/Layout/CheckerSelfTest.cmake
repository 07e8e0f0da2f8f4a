# cmake -DCHECKER=<CheckIncludes.cmake> -DWORK=<scratch folder> -P CheckerSelfTest.cmake
# Runs the include checker on one tiny tree per case and expects it to pass or fail.
cmake_minimum_required(VERSION 3.25)

# file | the line it holds | pass or fail
set(cases
  "Core/A.cpp|#include \"Core/B.h\"|pass"
  "Platform/Window.cpp|#include \"Core/Log.h\"|pass"
  "Engine/App.cpp|#include \"Interface/Menu.h\"|pass"
  "Render/Font.cpp|#include \"Script/Runtime/Export.h\"|pass"
  "Script/Compiler/Lexer.cpp|#include \"Script/Instructions.h\"|pass"
  "Script/Compiler/Lexer.cpp|#include \"Grammar.hpp\"|pass"
  "Core/Config.cpp|#include \"Render/Render.h\"|fail"
  "Core/Log.cpp|  #  include \"Engine/Console.h\"|fail"
  "Platform/Window.cpp|#include \"Core/File.h\"|fail"
  "Script/Compiler/CodeGen.h|#include \"Script/Runtime/State.h\"|fail"
  "Script/Runtime/VMachine.cpp|#include \"Script/Compiler/MemScaner.h\"|fail"
  "Script/ScriptTypes.h|#include \"Script/Runtime/Export.h\"|fail"
  "Script/Runtime/Export.cpp|#include \"Render/Render.h\"|fail"
  "Ships/AI.cpp|#include \"Input/Input.h\"|fail"
  "World/Entity.h|#include \"Ships/Ships.h\"|fail"
  "Interface/HUD.cpp|#include \"Engine/Config.h\"|fail"
  "Engine/Services.cpp|#include \"Game/ObjPlayer.h\"|fail"
  "Render/Render.cpp|#include \"Tests/Support/FakeRender.h\"|fail"
  "Render/Render.cpp|#include <SDL2/SDL.h>|fail"
  "Newfloor/Thing.cpp|#include \"Core/Log.h\"|fail"
)

set(failures "")
set(i 0)
foreach(row ${cases})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 path)
  list(GET fields 1 text)
  list(GET fields 2 expected)
  set(root "${WORK}/case${i}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/${path}" "// fixture\n${text}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSRC_ROOT=${root} -P "${CHECKER}"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    set(got pass)
  else()
    set(got fail)
  endif()
  if(NOT got STREQUAL expected)
    list(APPEND failures "${path} with '${text}': expected ${expected}, got ${got}")
  endif()
  math(EXPR i "${i} + 1")
endforeach()
file(REMOVE_RECURSE "${WORK}")

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Include checker:\n  ${text}")
endif()
