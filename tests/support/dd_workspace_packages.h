#pragma once

// DD packages for the tests of the DD device workspace page, written with the DD fixture writer
// as directories the page loads like any package: a small device with menus, METHODs, commands, a
// collection and an edit display; the same device without menus; one device in two DD revisions;
// menus shaped as a diamond; and a package whose compiled headers cannot be read.

#include "dd_fixture_writer.h"

#include <QString>

// The compiled-file header values of the packages below (the simulated device's defaults:
// manufacturer 0x26, device type 0x06).
constexpr quint32 kDdWorkspaceManufacturer = 0x26;
constexpr quint16 kDdWorkspaceDeviceType = 0x06;

// One revision (file "0301.fm8": device revision 3, DD revision 1) of a small pressure transmitter.
//
// Variables: pv (FLOAT, labels "Pressure" / "压力"), pv_unit (ENUMERATED), range_upper and
// range_lower (FLOAT), alarm_flags (BIT_ENUMERATED), loop_current (FLOAT), tag_text
// (PACKED_ASCII).
// Commands (number, operation, DD name): 1 read read_pv (pv_unit, pv); 48 read read_status
// (alarm_flags); 15 read read_range_values and 35 write write_range_values (pv_unit,
// range_upper, range_lower); 45 action trim_loop_current (loop_current); 42 action reset_device;
// 130 read vendor_tag_read (tag_text); and vendor_token without a number. read_pv and read_status
// are marked standard ("std"), the others are vendor commands.
// METHODs: pv_method sends 1; loop_method sends 48 and 1; range_display_check sends 15 twice.
// Menus:
//   root_menu:    process_menu, setup_menu, loop_method, pv, read_status
//   process_menu: pv_method, pv, pv_unit, read_pv, loop_current
//   setup_menu:   process_menu, loop_a, range (collection), range_display (edit display),
//                 range_upper, reset_device
//   loop_a:       loop_b, range_lower
//   loop_b:       loop_a, tag_text
// The collection range holds range_upper and range_lower (members by name); the edit display
// range_display names range_upper, the collection and (by name) the METHOD range_display_check.
// Labels: pv "Pressure" / "压力", tag_text "Tag" / "位号", root_menu "Device", process_menu
// "Process variables" / "过程变量", setup_menu "组态".
DdFixturePackage ddWorkspaceMenuPackage();

// Revision 03/01 with the variables and commands of ddWorkspaceMenuPackage and one METHOD,
// body_method, made of these statements; root_menu lists body_method and pv.
DdFixturePackage ddWorkspaceMethodPackage(const QByteArray& statements);

// The commands and variables of ddWorkspaceMenuPackage without any menu, METHOD, collection or
// edit display.
DdFixturePackage ddWorkspaceCommandsOnlyPackage();

// ddWorkspaceMenuPackage with the magic of its compiled file destroyed, so that no header is valid
// (the revision comes from the file name).
DdFixturePackage ddWorkspaceUnreadableHeaderPackage();

// One device (device revision 5) in two DD revisions, "0501.fm8" and "0502.fm8", each with read_pv
// (1), read_range_values (15), write_range_values (35) and a root_menu listing pv and read_pv.
DdFixturePackage ddWorkspaceTwoRevisionPackage();

// Revision 03/01 with the menus of a diamond `levels` deep: diamond_root lists the two menus of
// level 1; each of the two menus of level i (diamond_<i>_a, diamond_<i>_b) lists both menus of level
// i + 1 and the variable pv; the two menus of the last level list pv only. Every menu of level i is
// reached along 2^(i - 1) routes from the root.
DdFixturePackage ddWorkspaceDiamondPackage(int levels);

// Revision 03/01 whose root_menu lists `menus` submenus grid_menu_<i>, each of which lists the same
// `variables` variables grid_value_<j> (UNSIGNED, 1 byte).
DdFixturePackage ddWorkspaceMenuGridPackage(int menus, int variables);

// Revision 03/01 whose root_menu lists `menus` submenus graph_menu_<i>, each of which lists every
// other one (a complete graph); the last also lists target_menu, which lists pv.
DdFixturePackage ddWorkspaceCompleteMenuGraphPackage(int menus);

// Revision 03/01 with a chain of menus `levels` deep: root_menu lists m_1, m_i lists m_<i + 1>, and
// every one of them also lists the variable pv (m_<levels> lists pv only).
DdFixturePackage ddWorkspaceMenuChainPackage(int levels);

// Revision 03/01 for the detail dialog: the variables of ddWorkspaceMenuPackage plus byte_a and
// byte_b (UNSIGNED, 1 byte), word_c (2), long_d (4), packed_word (2), loop_limit (FLOAT, minimum
// 0, unit 39 "mA") and damping_mode (ENUMERATED, default 3, values 1, 3 and 3).
// Commands (number, operation, DD name): read 1, read 15 and write 35 as in ddWorkspaceMenuPackage;
// 0 read read_unique_identifier (reply pv); 129 write
// write_layout (byte_a, word_c, long_d both ways); 131 write write_packed (byte_a, byte_b and
// packed_word under the mask 0x0F00); 132 write write_limits (loop_limit, damping_mode both ways);
// 130 read vendor_session (tag_text); vendor_token without a number. The METHOD
// vendor_session_method calls the vendor transactions 5 and 0x10 of command 130. The one menu,
// root_menu, lists vendor_session_method, loop_limit, damping_mode and write_limits.
DdFixturePackage ddWorkspaceDetailPackage();

// Revision 03/01 with write_wide_block (command 140) of `fields` request fields (FLOAT, ENUMERATED,
// UNSIGNED of 2 bytes, FLOAT, ...) and read_wide_block (141) answering the same fields.
DdFixturePackage ddWorkspaceWideCommandPackage(int fields);

// ddWorkspaceMenuPackage with more to send: read_device_vars (9, read: pv_unit, pv), a second
// definition of 48, read_status_detail (request and reply alarm_flags), vendor_current_write (140,
// write loop_current, which no read command carries), sample_count (UNSIGNED, 2 bytes)
// read by read_sample_count (141), and the METHODs range_write_method (send(35)),
// select_method (SELECT_FROM_LIST "A;B;A") and count_input_method (_get_dev_var_value of
// sample_count, then ACKNOWLEDGE "Go on?"), listed with pv_method, range_upper (read by 15, written
// by 35), loop_current (written by 140, read by none) and pv (read by 1) in sending_menu, the last
// entry of root_menu.
DdFixturePackage ddWorkspaceSendingPackage();

// Revision 03/01 for menus of many variables: root_menu lists large_menu, which lists `variables`
// variables large_var_0, large_var_1, ... (FLOAT, ENUMERATED and UNSIGNED of 2 bytes in turn).
// Every `fieldsPerCommand` of them in a row are answered by one read command 130 (large_read_<g>)
// and written by one write command 35 (large_write_<g>, request and reply the same variables), so
// that a write of the whole menu passes the safety plan with the read-back of command 15. The
// variables, read 1, read 15 and write 35 of ddWorkspaceMenuPackage come first.
DdFixturePackage ddWorkspaceLargeMenuPackage(int variables, int fieldsPerCommand);

// Revision 03/01 for long METHODs: root_menu lists method_menu, which lists `methods` METHODs
// long_method_0, long_method_1, ... Each body holds about `bodyBytes` bytes of local assignments
// and then sends command 1.
DdFixturePackage ddWorkspaceLongMethodsPackage(int methods, int bodyBytes);

// ddWorkspaceMenuPackage with DD texts of `length` characters, listed at the end of root_menu: the
// METHOD long_select_method asks SELECT_FROM_LIST with a prompt of that length (words and blanks)
// and the options "A" and a word of that length without a blank; long_ack_method acknowledges
// such a word; long_names_menu lists `variables` UNSIGNED variables (2 bytes) named
// long_<i>_nnn... with names of that length.
DdFixturePackage ddWorkspaceLongTextPackage(int length, int variables);

// Revision 03/01 with choices that look alike once cut to one line: with P the first `prefix`
// characters of "Output mode of the loop current " repeated, alike_select_method asks
// SELECT_FROM_LIST with the options "<P>first" and "<P>second", and alike_input_method asks
// _get_dev_var_value for alike_mode (ENUMERATED, 1 byte, default 2), whose members 1, 2 and 3 read
// "<P>first", "<P>second" and "<P>third". root_menu lists the two METHODs and alike_mode.
DdFixturePackage ddWorkspaceAlikeChoicesPackage(int prefix);

// ddWorkspaceMenuPackage with bit fields derived by a METHOD, listed at the end of root_menu:
// bit_word (UNSIGNED, `size` bytes) is read by read_bit_word (141) and written by write_bit_word
// (140); bit_method reads it with `v = _ivar_value(<id>);` and then tests it under the masks 1 to
// `masks`, one line `if ((v & <mask>) == 1) { x = 1; }` each; bit_menu lists bit_word.
DdFixturePackage ddWorkspaceBitFieldPackage(int masks, int size);

// Edit displays that gather METHODs by name: `displays` edit displays rerange_<i> and `methods`
// METHODs rerange_m_<i>, each a row of one symbol table and nothing more, so that every display
// names every METHOD. With `repeats` above 0 the package is revision 03/01 of
// ddWorkspaceMenuPackage whose root_menu lists, that many times, the edit display rerange_display
// (which names every METHOD too) under as many identifiers; the rows go into its symbol table.
DdFixturePackage ddWorkspaceRerangePackage(int displays, int methods, int repeats = 0);

// `commands` commands cmd_<i> without a number, each a row of one symbol table and nothing more.
DdFixturePackage ddWorkspaceManyCommandsPackage(int commands);

// A small DD package: one compiled file (manufacturer 0x26, the given device type, device
// revision 1, DD revision 1) with a variable and a command, and its symbol table. Each device
// type gives other bytes, so another package identifier.
DdFixturePackage ddSmallDevicePackage(quint16 deviceType = kDdWorkspaceDeviceType);
