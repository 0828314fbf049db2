#!/bin/sh
# Every text Burrow shows has its German words, and every counted text its English plural forms:
# lupdate reads the sources into copies of the translation files, and any text it leaves
# unfinished there is named.
#   check-translations.sh SOURCE_DIR LUPDATE
set -eu
source_dir=$1
lupdate=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$source_dir/translations/burrow_de.ts" "$source_dir/translations/burrow_en.ts" "$dir/"
"$lupdate" -silent -locations none -no-obsolete "$source_dir/src" -ts "$dir/burrow_de.ts" 2>/dev/null
"$lupdate" -silent -locations none -no-obsolete -pluralonly "$source_dir/src" -ts "$dir/burrow_en.ts" 2>/dev/null
status=0
for ts in "$dir/burrow_de.ts" "$dir/burrow_en.ts"; do
    missing=$(grep -B3 'type="unfinished"' "$ts" | grep '<source>' | sed 's/^ *//' || true)
    if [ -n "$missing" ]; then
        echo "$(basename "$ts") lacks these texts (run lupdate as this script does, and translate them):"
        echo "$missing"
        status=1
    fi
done
exit $status
