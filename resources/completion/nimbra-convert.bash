# bash completion for nimbra-convert                              -*- shell-script -*-

_nimbra_convert() {
    local cur prev words cword split
    # -s: "--option=value" completes the value as "--option value" does.
    _init_completion -s || return

    case "$prev" in
        -o | --output)
            _filedir pdf
            return
            ;;
        --page-size)
            COMPREPLY=($(compgen -W 'a4 b5 letter legal a3 a5 image' -- "$cur"))
            return
            ;;
        --page-orientation)
            COMPREPLY=($(compgen -W 'as-set portrait landscape auto' -- "$cur"))
            return
            ;;
        --rotate)
            COMPREPLY=($(compgen -W '0 90 180 270' -- "$cur"))
            return
            ;;
        --open-password-file | --permission-password-file)
            _filedir
            return
            ;;
        --settings)
            _filedir ini
            return
            ;;
        --quality)
            COMPREPLY=($(compgen -W 'original smaller' -- "$cur"))
            return
            ;;
        --max-dpi)
            COMPREPLY=($(compgen -W '150 200 300' -- "$cur"))
            return
            ;;
        --margins | --scale | --opacity | --jpeg-quality)
            return
            ;;
        -h | --help | -v | --version)
            return
            ;;
    esac
    $split && return

    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W '-o --output --page-size --page-orientation --margins --scale --opacity --rotate
            --fast-web-view --first-page-only --quality --max-dpi --jpeg-quality --open-password-file --permission-password-file --settings --force
            --info --quiet -h --help -v --version' -- "$cur"))
        return
    fi
    # Inputs: images are recognised by their content, not their names, so any file or folder.
    _filedir
} &&
    complete -F _nimbra_convert nimbra-convert
