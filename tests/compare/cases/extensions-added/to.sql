-- Names searched without diacritics and by similarity: the extensions, a trigram index.
create extension unaccent with schema public;
create extension pg_trgm with schema public;
create table public.khach_hang (
    id integer primary key,
    ma_kh varchar(20) not null,
    ten_kh varchar(200) not null
);
create index khach_hang_ten_trgm_idx on public.khach_hang using gin (ten_kh public.gin_trgm_ops);
