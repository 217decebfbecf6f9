#pragma once

// The hostile packages of the DD command import at any size of their two counts, for the shapes
// of dd_hostile_packages_commands.cpp and the tests that import them. Every package is one
// revision, 03/01 ("0301.fm8" and "0301.sym").

#include "dd_fixture_writer.h"

// The item identifier of the command whose record the aliases share.
constexpr quint32 kDdHostileAliasedCommandId = 0x20000;

// One read command (number 140) of `items` reply items after the response code and device
// status, each its own one-byte variable, named item_<i> or, with `fillerNames`, reserved_<i>;
// and `aliases` more symbol rows of kind command, alias_<j>, that carry the command's identifier.
DdFixturePackage ddHostileCommandAliasesPackage(int aliases, int items, bool fillerNames);

// ddHostileCommandAliasesPackage beside one write command (number 141), write_item, whose request
// is item_0: every alias of the read record is a paired read and a read-back of it.
DdFixturePackage ddHostileAliasesBesideAWritePackage(int aliases, int items);

// `methods` METHODs, method_<i>, each of whose bodies sends command 3, beside `commands` read
// commands of number 3, read_three_<j>, each replying with one variable.
DdFixturePackage ddHostileMethodsOfOneCommandPackage(int methods, int commands);

// `reads` read commands (number 140) replying with the variable read_value, beside `writes`
// write commands (number 141) whose request is the variable write_value under the mask 0x0F: no
// write lends its bit layout to any read.
DdFixturePackage ddHostileReadsBesideMaskedWritesPackage(int reads, int writes);

// One read command (number 140) of no reply item but the response code and device status, and
// `commands` symbol rows of kind command that carry its identifier, c<j>_ followed by `letters`
// repeated up to `nameLength` characters: no field, label or METHOD names them, so each is named
// from its own long name.
DdFixturePackage ddHostileCommandsOfLongNamesPackage(int commands, int nameLength, const QString& letters);

// The record of ddHostileCommandAliasesPackage (number 140, or with `numbered` false no number and
// no operation code) with its `items` reply variables item_<i> and `aliases` alias rows, and a
// root_menu that lists every reply variable: a page shows the aliases under each variable.
DdFixturePackage ddHostileCommandAliasesMenuPackage(int aliases, int items, bool numbered);

// `revisions` revisions (files "<device revision><DD revision>.sym", from 01/01 on), each with one
// command row shared_command of its own identifier; and revision FF/01 ("ff01.fm8", "ff01.sym"),
// which sorts after them, whose root_menu lists `entries` command rows named shared_command under
// as many identifiers.
DdFixturePackage ddHostileMenuCommandsOfManyRevisionsPackage(int entries, int revisions);

// `menus` menus, menu_<i>, each listing the same `variables` one-byte variables value_<j>: the items
// kept grow with menus × variables.
DdFixturePackage ddHostileMenusListingManyVariablesPackage(int menus, int variables);

// `records` read commands (number 140), read_<i>, each replying with its own window of `items` of
// 2 × `items` one-byte variables (the window starts at i modulo `items`), so that no two records
// of a window lay out alike and every field is made of one of few prototypes.
DdFixturePackage ddHostileCommandsOfOwnItemWindowsPackage(int records, int items);

// `blocks` blocks, block_<i>, each listing the same `variables` one-byte variables whose names of
// `nameLength` characters differ only at their end: each block compares every name it lists with
// those listed before it.
DdFixturePackage ddHostileBlocksListingManyVariablesPackage(int blocks, int variables, int nameLength);

// One record of command 140 that replies `items` variables of 100-character names ("vvv…0",
// "vvv…1", …, ids from 20000, each of 4 bytes), in one file with its symbol table.
DdFixturePackage ddHostileManyReplyItemsPackage(int items);
