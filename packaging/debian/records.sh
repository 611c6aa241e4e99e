# Sourced by the package's postinst and by `cmake --install` run as root.
#
# settle_records DIR: DIR becomes root:games 2775, so only the games group (the record
# helper) can add, rename or remove its entries; tris.txt and ntris.txt become plain files
# root:games 0644 and memoria.lock root:games 0664, created empty where missing. What a
# record file holds is kept. An entry that is not a plain file with one name (a link, a
# folder, a FIFO, a hard link, a file of a pupil's, as a directory open to all let anyone
# leave) is replaced by a new file, never followed nor changed in place.
settle_records() {
    _dir=$1
    mkdir -p -- "$_dir"
    chown root:games -- "$_dir"
    # Closed first: from here on no plain user can change what the directory holds.
    chmod 2775 -- "$_dir"
    settle_record_file "$_dir/tris.txt" 644
    settle_record_file "$_dir/ntris.txt" 644
    settle_record_file "$_dir/memoria.lock" 664
}

# settle_record_file PATH MODE
settle_record_file() {
    _file=$1 _mode=$2
    if [ -f "$_file" ] && [ ! -L "$_file" ] &&
        [ "$(stat -c %u:%G:%a:%h -- "$_file")" = "0:games:$_mode:1" ]; then
        return 0
    fi
    _new=$(mktemp -- "$_file.XXXXXX")
    if [ -f "$_file" ] && [ ! -L "$_file" ]; then
        # The game reads no more than 1 MiB of a record file.
        head -c 1048576 -- "$_file" >"$_new"
    fi
    chown root:games -- "$_new"
    chmod "$_mode" -- "$_new"
    if [ -d "$_file" ] && [ ! -L "$_file" ]; then
        rm -rf --one-file-system -- "$_file"
    fi
    mv -fT -- "$_new" "$_file"
}
