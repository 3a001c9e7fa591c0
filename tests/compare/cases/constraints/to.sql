create table public.kh(id integer not null, ma varchar(10) not null, constraint kh_pkey primary key (id),
                       constraint kh_ma_key unique (ma));
create table public.ct(id integer primary key, kh_id integer, so numeric(10,2),
                       constraint ct_so_check check (so >= 0 and so < 1000),
                       constraint ct_kh_fkey foreign key (kh_id) references public.kh(id)
                           on delete set null deferrable initially deferred);
create table public.x(id integer primary key, ma varchar(10));
