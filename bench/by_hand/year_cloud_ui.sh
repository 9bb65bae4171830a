# What the by-hand year runs do in the window, by xdotool (sourced by year_run_common.sh; uses its
# window, click, shot, log, count). Coordinates are the window's own, at its size of 1400×900, in English.

# The sign-in form: the e-mail field has the focus at the start; Enter signs in.
sign_in() {
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  sleep 1
  xdotool type --delay 20 "$email"
  xdotool key Tab
  xdotool type --delay 20 "$password"
  xdotool key Return
  # Signed in once the records hold the shared categories the dashboard pulls.
  for _ in $(seq 300); do
    [[ "$(count "$records" "SELECT COUNT(*) FROM Category")" =~ ^[1-9] ]] && break
    sleep 0.2
  done
  sleep 5
}

# Categories on the rail (its fourth item), the apps tab's search for XTerm, the only row's category
# drop-down, and in its menu (which opens on the present category, Coding) two down: Writing.
change_rule() {
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  click 26 177
  sleep 3
  shot 05a-categories
  click 600 197
  xdotool type --delay 30 XTerm
  sleep 2
  shot 05b-searched
  click 1250 275
  sleep 1
  shot 05c-menu
  xdotool key Down Down
  sleep 0.3
  shot 05d-writing-chosen
  xdotool key Return
}
