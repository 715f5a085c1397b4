// SPDX-License-Identifier: GPL-3.0-or-later
// Shell completions and the manual page's generated sections, both made from the table of
// subcommands and the command table, so that neither can fall behind them.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "action_words.h"
#include "cli.h"
#include "codecs/text.h"
#include "codecs/value_maps.h"
#include "commands/arg_values.h"
#include "commands/command_table.h"

namespace tavrik::cli {

namespace {

// One completion rule: the words before the one being completed (options left out; "*"
// stands for any word) and the candidates for it, separated by spaces.
struct Rule {
  // Split at blanks by the generated scripts and compared word by word with what is already typed,
  // so "call" fits when exactly one word stands before the cursor. It must hold no '|', because
  // that is where the scripts cut pattern from candidates.
  std::string pattern;
  // Text that starts with '{' is offered whole, as one quoted JSON argument; anything else is
  // split at blanks into separate candidates.
  std::string candidates;
};

// A JSON object with every argument of the command, each with a value of its type (the
// first allowed one where a table fixes them), to edit after completing it.
std::string skeleton(const CommandEntry& entry) {
  // The keys and types of an entry run in parallel: types[i] belongs to keys[i].
  Json args = Json::object();
  for (size_t i = 0; i < entry.keys.size(); ++i) {
    const std::string& type = entry.types[i];
    Json value;
    // Allowed values win over the type, since an empty text or a zero might not be among them. The
    // table keeps its values as text, so numeric ones go through std::stoul to come out as 2
    // rather than "2"; the first value must exist and, for numbers, parse.
    if (const auto* values = arg_values(entry.name, entry.keys[i])) {
      value = !values->numbers ? Json(values->values.front())
                               : Json(std::stoul(values->values.front()));
    } else if (type == "string") {
      value = "";
    } else if (type == "bool") {
      value = false;
    } else if (type == "u8" || type == "u16") {
      value = 0;
    } else if (type.starts_with("list")) {
      value = Json::array();
    } else {
      // Whatever type is not named above is taken for a record, so a new scalar type needs a
      // branch of its own or it is offered as {}.
      value = Json::object();
    }
    args[std::string(entry.keys[i])] = value;
  }
  return args.dump();
}

// Builds the rules in the order the scripts try them. Each script stops at the first rule with the
// right number of words and a matching pattern, so of two rules with the same pattern only the
// earlier one takes effect, and the ones for call and help come before those of the subcommands.
std::vector<Rule> rules() {
  std::vector<Rule> rules;
  std::vector<std::string_view> names;
  for (const auto& subcommand : subcommands()) {
    if (!subcommand.hidden) names.push_back(subcommand.name);
  }
  // An empty pattern splits into no words, so this rule fits only where the subcommand itself is
  // being typed.
  rules.push_back({"", join(names, " ")});
  std::vector<std::string_view> commands;
  for (const auto& entry : command_table().entries()) commands.push_back(entry.name);
  rules.push_back({"call", join(commands, " ")});
  rules.push_back({"help", join(names, " ") + " " + join(commands, " ")});
  for (const auto& entry : command_table().entries()) {
    // Two words must come before the skeleton: after "call run_self_test" the third word is
    // completed with that command's JSON arguments.
    rules.push_back({"call " + std::string(entry.name), skeleton(entry)});
  }
  for (const auto& subcommand : subcommands()) {
    if (subcommand.hidden) continue;
    for (const auto& rule : subcommand.completion) {
      std::string candidates = join(rule.words, " ");
      // The callback runs while the script is being made, so its words are fixed in the output
      // until the script is made again. The blank goes in only when fixed words come before them.
      if (rule.more) candidates += (candidates.empty() ? "" : " ") + join(rule.more(), " ");
      // With an empty `after` the pattern is the bare name, for the first argument; each word in
      // `after` moves the rule one argument further on.
      rules.push_back(
          {std::string(subcommand.name) + (rule.after.empty() ? "" : " " + std::string(rule.after)),
           candidates});
    }
  }
  return rules;
}

// The options of the line before a subcommand: the general ones.
std::string option_words() {
  std::vector<std::string_view> names;
  for (const auto& option : option_help()) names.push_back(option.name);
  // Added by hand to the names from the option table, without the duplicate check that the
  // overload below makes.
  names.emplace_back("--keep-serial");
  return join(names, " ");
}

// After a subcommand: its own options, and those that choose the mouse and the record.
std::string option_words(const Subcommand& subcommand) {
  std::vector<std::string_view> names = {"--device", "--demo",        "--direct",
                                         "--trace",  "--keep-serial", "--help"};
  for (auto name : subcommand.options) {
    // A subcommand may list an option that is already in the fixed set; it is offered once, in its
    // first place.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return join(names, " ");
}

// Prints, for each subcommand, a case of a shell's case statement that sets `variable` to
// its options: `open` before the name, `middle` between name and value, `close` after.
void print_option_cases(std::ostream& out, std::string_view indent, std::string_view open,
                        std::string_view middle, std::string_view close) {
  // For bash, an empty `open`, a `middle` of `) options="` and a `close` of `" ;;` turn the name
  // list into `list) options="--device ... --help" ;;`. Names and options are written as they are,
  // so they must need no quoting in any of the three shells.
  for (const auto& subcommand : subcommands()) {
    if (subcommand.hidden) continue;
    out << indent << open << subcommand.name << middle << option_words(subcommand) << close << '\n';
  }
}

// The mice connected now, as --device takes them: each node, serial and product id, from
// `PROGRAM list` (the tavrikctl being completed).
std::string list_mice(std::string_view program) {
  // `program` is pasted in as shell text, so the caller supplies the quoting its shell needs. The
  // awk part reads tab-separated fields: substr from 8 drops the seven characters of "serial ",
  // and from 6 the five of "1532:", so "1532:0084" gives "0084". Errors are discarded to keep them
  // off the prompt line, and sort -u drops repeated values.
  return std::string(program) +
         " list 2>/dev/null | awk -F'\\t' '{ print $1; for (i = 2; i <= NF; i++) { "
         "if ($i ~ /^serial /) print substr($i, 8); if ($i ~ /^1532:/) print substr($i, 6) } }' "
         "| sort -u";
}

// Options whose value is the next word.
constexpr const char* kValueOptions =
    "--device --trace --profile --active --brightness --speed --mode --out --restore";

// One rule a line; `continued` ends every line but the last with a backslash (fish's list
// of values is one command).
void print_rules(std::ostream& out, std::string_view indent, bool continued = false) {
  // Built once and kept, because the loop needs the total to know the last line: of three rules in
  // fish, the first two get a backslash and the third ends the command. The scripts cut at the
  // first '|' only, so a candidate may contain one.
  const std::vector<Rule> all = rules();
  for (size_t i = 0; i < all.size(); ++i) {
    // Single quotes inside a candidate cannot occur: the words and JSON keys have none.
    out << indent << '\'' << all[i].pattern << '|' << all[i].candidates << '\''
        << (continued && i + 1 < all.size() ? " \\" : "") << '\n';
  }
}

// The script first gathers the words before the cursor, leaving out options and the values of
// those in kValueOptions, so that in "--device X call" the only word is "call". Then it tries, in
// this order, the value of the previous option, the option names and the rules; each step returns
// once it has answered.
void bash(std::ostream& out) {
  out << "# bash completion for tavrikctl (made by tavrikctl completions bash)\n"
         "_tavrikctl_rules=(\n";
  print_rules(out, "  ");
  out << ")\n"
         "_tavrikctl_mice() {\n"
         "  "
      << list_mice("\"$1\"")
      << "\n"
         "}\n"
         "_tavrikctl() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  local -a words=() p\n"
         "  local i w rule pattern cands ok j\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    w=${COMP_WORDS[i]}\n"
         "    case \" "
      << kValueOptions
      << " \" in\n"
         "      *\" $w \"*) ((i++)) ;;\n"
         "      *) [[ $w == -* ]] || words+=(\"$w\") ;;\n"
         "    esac\n"
         "  done\n"
         "  case $prev in\n"
         "    --profile) COMPREPLY=($(compgen -W \""
      << join(accepted_profile_names(), " ")
      << "\" -- \"$cur\")); return ;;\n"
         "    --device) COMPREPLY=($(compgen -W \"$(_tavrikctl_mice \"${COMP_WORDS[0]}\")\" -- "
         "\"$cur\")); return ;;\n"
         "    --trace|--out|--restore) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    local options=\""
      << option_words()
      << "\"\n"
         "    case ${words[0]:-} in\n";
  // The general options are set before the case, so they stay in force when no subcommand is typed
  // yet or none of the cases fits.
  print_option_cases(out, "      ", "", ") options=\"", "\" ;;");
  // The pattern is split with read, which does not expand '*' into file names. JSON goes straight
  // into COMPREPLY, as compgen -W would break it at blanks. After the word keyboard only the part
  // behind the last '+' is completed: "ctrl+shift+a" keeps the prefix "ctrl+shift+" and matches
  // candidates against "a".
  out << "    esac\n"
         "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  for rule in \"${_tavrikctl_rules[@]}\"; do\n"
         "    pattern=${rule%%|*} cands=${rule#*|}\n"
         "    read -ra p <<<\"$pattern\"\n"
         "    ((${#p[@]} == ${#words[@]})) || continue\n"
         "    ok=1\n"
         "    for ((j = 0; j < ${#p[@]}; j++)); do\n"
         "      [[ ${p[j]} == '*' || ${p[j]} == \"${words[j]}\" ]] || { ok=0; break; }\n"
         "    done\n"
         "    ((ok)) || continue\n"
         "    if [[ $cands == '{'* ]]; then\n"
         "      COMPREPLY=(\"'$cands'\")\n"
         "    elif ((${#p[@]})) && [[ ${p[-1]} == keyboard && $cur == *+* ]]; then\n"
         "      COMPREPLY=($(compgen -P \"${cur%+*}+\" -W \"$cands\" -- \"${cur##*+}\"))\n"
         "    else\n"
         "      COMPREPLY=($(compgen -W \"$cands\" -- \"$cur\"))\n"
         "    fi\n"
         "    # A modifier (\"ctrl+\") is followed by the key, not by a blank.\n"
         "    [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *+ ]] && compopt -o nospace "
         "2>/dev/null\n"
         "    return\n"
         "  done\n"
         "}\n"
         "complete -F _tavrikctl tavrikctl\n";
}

// The #compdef line lets zsh load the text as the body of a completion function, which is why it
// uses local and return at the top level. zsh counts from 1 and has the program in words[1], so
// the loop starts at 2; the gathered words go to words_, because `words` is the shell's own array.
void zsh(std::ostream& out) {
  out << "#compdef tavrikctl\n"
         "# zsh completion for tavrikctl (made by tavrikctl completions zsh)\n"
         "local -a rules words_ p\n"
         "local cur=${words[CURRENT]} prev=${words[CURRENT-1]} i w rule pattern cands ok j\n"
         "rules=(\n";
  // Needs no continuation marks, since an array in parentheses may span lines in zsh, as in bash.
  print_rules(out, "  ");
  out << ")\n"
         "for ((i = 2; i < CURRENT; i++)); do\n"
         "  w=${words[i]}\n"
         "  if [[ \" "
      << kValueOptions
      << " \" == *\" $w \"* ]]; then\n"
         "    ((i++))\n"
         "  elif [[ $w != -* ]]; then\n"
         "    words_+=(\"$w\")\n"
         "  fi\n"
         "done\n"
         "case $prev in\n"
         "  (--profile) compadd -- "
      << join(accepted_profile_names(), " ")
      << "; return ;;\n"
         "  (--device) compadd -- ${(f)\"$("
      << list_mice("\"$words[1]\"")
      << ")\"}; return ;;\n"
         "  (--trace|--out|--restore) _files; return ;;\n"
         "esac\n"
         "if [[ $cur == -* ]]; then\n"
         "  local options=\""
      << option_words()
      << "\"\n"
         "  case ${words_[1]:-} in\n";
  print_option_cases(out, "    ", "(", ") options=\"", "\" ;;");
  // zsh does not split a plain variable at blanks, hence the ${=...} forms. The JSON candidate
  // carries its own single quotes, and -Q keeps compadd from quoting them again.
  out << "  esac\n"
         "  compadd -- ${=options}\n"
         "  return\n"
         "fi\n"
         "for rule in \"${rules[@]}\"; do\n"
         "  pattern=${rule%%|*} cands=${rule#*|}\n"
         "  p=(${=pattern})\n"
         "  ((${#p} == ${#words_})) || continue\n"
         "  ok=1\n"
         "  for ((j = 1; j <= ${#p}; j++)); do\n"
         "    [[ ${p[j]} == '*' || ${p[j]} == \"${words_[j]}\" ]] || { ok=0; break }\n"
         "  done\n"
         "  ((ok)) || continue\n"
         "  if [[ $cands == '{'* ]]; then\n"
         "    compadd -Q -- \"'$cands'\"\n"
         "  else\n"
         "    compadd -- ${=cands}\n"
         "  fi\n"
         "  return\n"
         "done\n";
}

// The loop over the tokens has no index to move on, so a flag skips the value after an option in
// kValueOptions. The program's name is removed from the tokens first, and is asked for again where
// the list of mice needs it.
void fish(std::ostream& out) {
  out << "# fish completion for tavrikctl (made by tavrikctl completions fish)\n"
         "function __tavrikctl_complete\n"
         "    set -l rules \\\n";
  print_rules(out, "        ", true);
  out << "    set -l tokens (commandline -opc)\n"
         "    set -l cur (commandline -ct)\n"
         "    set -e tokens[1]\n"
         "    set -l words\n"
         "    set -l skip 0\n"
         "    for t in $tokens\n"
         "        if test $skip = 1\n"
         "            set skip 0\n"
         "        else if contains -- $t "
      << kValueOptions
      << "\n"
         "            set skip 1\n"
         "        else if not string match -q -- '-*' $t\n"
         "            set -a words $t\n"
         "        end\n"
         "    end\n"
         "    switch \"$tokens[-1]\"\n"
         "        case --profile\n"
         "            string split ' ' -- '"
      << join(accepted_profile_names(), " ")
      << "'\n"
         "            return\n"
         "        case --device\n"
         "            set -l program (commandline -opc)[1]\n"
         "            "
      << list_mice("$program")
      << "\n"
         "            return\n"
         "        case --trace --out --restore\n"
         "            __fish_complete_path $cur\n"
         "            return\n"
         "    end\n"
         "    if string match -q -- '-*' $cur\n"
         "        set -l options '"
      << option_words()
      << "'\n"
         "        switch \"$words[1]\"\n";
  // Each case sets `options` without -l, so it replaces the variable declared before the switch
  // rather than making one that ends with the block.
  print_option_cases(out, "            ", "case ", "\n                set options '", "'");
  // With -n, splitting an empty pattern gives no parts, so its count is 0 and it fits an empty
  // word list. Candidates are printed one a line, which is how fish tells them apart.
  out << "        end\n"
         "        string split ' ' -- $options\n"
         "        return\n"
         "    end\n"
         "    for rule in $rules\n"
         "        set -l parts (string split -m1 '|' -- $rule)\n"
         "        set -l p (string split -n ' ' -- $parts[1])\n"
         "        test (count $p) -eq (count $words); or continue\n"
         "        set -l ok 1\n"
         "        for j in (seq (count $p))\n"
         "            if test \"$p[$j]\" != '*' -a \"$p[$j]\" != \"$words[$j]\"\n"
         "                set ok 0\n"
         "                break\n"
         "            end\n"
         "        end\n"
         "        test $ok = 1; or continue\n"
         "        if string match -q -- '{*' $parts[2]\n"
         "            echo \"'$parts[2]'\"\n"
         "        else\n"
         "            string split ' ' -- $parts[2]\n"
         "        end\n"
         "        return\n"
         "    end\n"
         "end\n"
         "complete -c tavrikctl -f -a '(__tavrikctl_complete)'\n";
}

// Text for roff: backslashes and hyphens escaped, a leading dot or quote guarded.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // Done after the loop so that the backslash of the guard is not itself escaped. roff takes a
  // line starting with '.' or a single quote as a request; "\&" prints nothing but moves that
  // character off the start.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

// Takes exactly one word; none, several or an unknown shell ends in the usage error, whose result
// is the exit code.
int run_completions(const Words& words) {
  if (words.size() == 1 && words[0] == "bash")
    bash(std::cout);
  else if (words.size() == 1 && words[0] == "zsh")
    zsh(std::cout);
  else if (words.size() == 1 && words[0] == "fish")
    fish(std::cout);
  else
    return usage_error("completions takes one of: bash, zsh, fish");
  return kExitOk;
}

int run_man_sections(const Words& words) {
  if (!words.empty()) return wrong_arguments("man-sections");
  print_man_sections(std::cout);
  return kExitOk;
}

// Writes two sections: the everyday subcommands from their table, then each entry of the command
// table. Text from the tables goes through roff(), except a ready-made synopsis.
void print_man_sections(std::ostream& out) {
  out << ".SH EVERYDAY SUBCOMMANDS\n"
         "Each is a thin layer over the commands below and prints text for people, or with\n"
         ".B \\-\\-json\n"
         "the commands' JSON results.\n";
  for (const auto& subcommand : subcommands()) {
    if (subcommand.hidden || subcommand.man != ManPage::kEveryday) continue;
    out << ".TP\n";
    if (!subcommand.man_synopsis.empty()) {
      // Written without roff(), so a man_synopsis carries its own markup and escapes; when present
      // it replaces the plain synopsis lines.
      out << ".B " << subcommand.man_synopsis << '\n';
    } else {
      for (size_t i = 0; i < subcommand.synopsis.size(); ++i) {
        // .TQ adds another tag to the same paragraph, so several forms of a subcommand share the
        // one summary that follows them.
        if (i) out << ".TQ\n";
        out << ".B " << roff(subcommand.synopsis[i]) << '\n';
      }
    }
    out << roff(subcommand.summary) << '\n';
  }
  out << ".SH ARGUMENTS\n"
         "Every command of the command table with its arguments, in the order they are read,\n"
         "their types and, where a table fixes them, their allowed values (as\n"
         ".B tavrikctl help\n"
         ".I command\n"
         "shows them).\n";
  for (const auto& entry : command_table().entries()) {
    out << ".TP\n.B " << roff(entry.name) << '\n';
    if (entry.keys.empty()) out << "No arguments.\n";
    for (size_t i = 0; i < entry.keys.size(); ++i) {
      // The break comes before each argument but the first, which already starts the body of the
      // .TP paragraph.
      if (i) out << ".br\n";
      out << ".I " << roff(entry.keys[i]) << "\n" << roff(entry.types[i]);
      if (const auto* values = arg_values(entry.name, entry.keys[i])) {
        // Continues the line of the type, as in "string, one of: a, b", so it must come before the
        // line end below.
        out << ", one of: " << roff(join(values->values, ", "));
      }
      out << '\n';
    }
  }
}

}  // namespace tavrik::cli
